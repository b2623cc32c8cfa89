// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace quarnel {

// Many ASCII words looked for at once: whether any of them occurs in a text, in one pass
// over it however many words there are (an Aho-Corasick automaton, its moves worked out
// for every ASCII character). A filter's two thousand exclusions cost one look at each
// character of a record, not two thousand.
class WordSet {
public:
    // words: ASCII, none empty; with foldCase the text's ASCII letters are matched in lower
    // case (the words are given so).
    WordSet(const std::vector<QByteArray>& words, bool foldCase);

    // Whether any word occurs in bytes (ASCII text as stored).
    [[nodiscard]] bool anyIn(QByteArrayView bytes) const;
    // The same in folded text: a character beyond ASCII is in no word.
    [[nodiscard]] bool anyIn(QStringView text) const;

private:
    using State = std::int32_t;
    struct Node {
        std::array<State, 128> next{}; // 0: the start
        bool ends = false;             // a word ends here, or at a state it falls back to
    };
    [[nodiscard]] State step(State s, unsigned char c) const {
        return c < 128 ? m_nodes[std::size_t(s)].next[c] : 0;
    }
    std::vector<Node> m_nodes;
    std::array<unsigned char, 256> m_case{};
};

} // namespace quarnel
