// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <QStringView>
#include <span>

namespace quarnel {

// Type-ahead: the first row at or after from (wrapping round to the start) whose shown
// name starts with prefix, ignoring case, or -1. Rows are records, or, when records is
// not empty, positions into it. Large lists are searched in parts on several threads.
[[nodiscard]] qsizetype findNameStartingWith(const Catalogue& catalogue, QStringView prefix,
                                             qsizetype from, std::span<const qsizetype> records,
                                             unsigned workers = 0);

} // namespace quarnel
