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
    void classify(const std::vector<QByteArray>& words, bool foldCase);
    void addTrie(const std::vector<QByteArray>& words);
    void addFallbacks();
    // A character of no word leads back to the start from every state: the characters are
    // read as classes, 0 for those of no word and one for each character a word holds, and
    // each state keeps a move for each class only. Ten thousand words of a dozen letters
    // are then a table a cache holds, not one of 128 moves a state.
    [[nodiscard]] State step(State s, unsigned char c) const {
        const unsigned char k = m_class[c];
        return k ? m_moves[std::size_t(s) * m_classes + k] : 0;
    }
    std::vector<State> m_moves;        // m_classes moves a state, state 0 the start
    std::vector<unsigned char> m_ends; // a word ends at the state, or at one it falls back to
    std::size_t m_classes = 1;
    std::array<unsigned char, 256> m_class{}; // a character's class, its case folded if asked
};

} // namespace quarnel
