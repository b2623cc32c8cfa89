#pragma once

#include "catalogue/catalogue.h"

#include <QStringView>
#include <vector>

namespace quarnel {

// The records whose name contains text, in catalogue order. The match is exact and
// case-sensitive, character for character; an empty text matches every non-empty name
// and an empty name matches nothing.
[[nodiscard]] std::vector<qsizetype> findNames(const Catalogue& catalogue, QStringView text);

} // namespace quarnel
