// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/namehits.h"

#include <QStringView>
#include <utility>

namespace quarnel {

// The records whose name contains text, in catalogue order. The match is exact and
// case-sensitive, character for character; an empty text matches every non-empty name
// and an empty name matches nothing. Large catalogues are searched in parts on several
// threads (workers; 0: one for each core the process may use); the result is the same.
[[nodiscard]] NameHits findNames(const Catalogue& catalogue, QStringView text,
                                 unsigned workers = 0);

} // namespace quarnel
