// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quarnel {

// The credits the About window scrolls: 28 lines, each ended by CR LF.
[[nodiscard]] QString creditsText();

} // namespace quarnel
