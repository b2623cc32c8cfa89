// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace quarnel {

// A made-up catalogue of a header and count records, the same for the same seed: CR LF
// line ends, Windows-1252 bytes, some names with accented letters, fields of 10 to 60
// characters, as a Windows-made Data.txt would be.
[[nodiscard]] QByteArray generateCatalogue(qsizetype count, quint64 seed = 1);

} // namespace quarnel
