// SPDX-License-Identifier: MIT
#include "wordset.h"

#include <deque>

namespace quarnel {

WordSet::WordSet(const std::vector<QByteArray>& words, bool foldCase) {
    classify(words, foldCase);
    addTrie(words);
    addFallbacks();
}

void WordSet::classify(const std::vector<QByteArray>& words, bool foldCase) {
    // A class for each character the words hold (they are given in lower case when case
    // is folded; ASCII alone); class 0 for every other.
    for (const QByteArray& word : words) {
        for (const char ch : word) {
            const auto c = static_cast<unsigned char>(ch) & 0x7F;
            if (m_class[c] == 0)
                m_class[c] = static_cast<unsigned char>(m_classes++);
        }
    }
    if (foldCase) {
        for (int c = 'A'; c <= 'Z'; ++c)
            m_class[std::size_t(c)] = m_class[std::size_t(c + 32)];
    }
}

void WordSet::addTrie(const std::vector<QByteArray>& words) {
    const auto move = [this](State s, std::size_t k) -> State& {
        return m_moves[std::size_t(s) * m_classes + k];
    };
    // The words' trie; a move of 0 where there is no child yet. At most a state a
    // character, and the start.
    std::size_t characters = 1;
    for (const QByteArray& word : words)
        characters += std::size_t(word.size());
    m_moves.reserve(characters * m_classes);
    m_ends.reserve(characters);
    m_moves.assign(m_classes, 0);
    m_ends.assign(1, 0);
    for (const QByteArray& word : words) {
        State s = 0;
        for (const char ch : word) {
            const std::size_t k = m_class[static_cast<unsigned char>(ch) & 0x7F];
            if (move(s, k) == 0) {
                const auto child = State(m_ends.size());
                m_moves.resize(m_moves.size() + m_classes, 0);
                m_ends.push_back(0);
                move(s, k) = child;
            }
            s = move(s, k);
        }
        m_ends[std::size_t(s)] = 1;
    }
}

void WordSet::addFallbacks() {
    const auto move = [this](State s, std::size_t k) -> State& {
        return m_moves[std::size_t(s) * m_classes + k];
    };
    // Breadth first, each state's missing moves become its fallback's: where the longest
    // end of what was read that starts a word goes on.
    std::vector<State> fallback(m_ends.size(), 0);
    std::deque<State> queue;
    for (std::size_t k = 1; k < m_classes; ++k) {
        if (move(0, k))
            queue.push_back(move(0, k));
    }
    while (!queue.empty()) {
        const State s = queue.front();
        queue.pop_front();
        const State back = fallback[std::size_t(s)];
        m_ends[std::size_t(s)] = m_ends[std::size_t(s)] || m_ends[std::size_t(back)];
        for (std::size_t k = 1; k < m_classes; ++k) {
            const State child = move(s, k);
            const State via = move(back, k);
            if (child) {
                fallback[std::size_t(child)] = via;
                queue.push_back(child);
            } else {
                move(s, k) = via;
            }
        }
    }
}

bool WordSet::anyIn(QByteArrayView bytes) const {
    State s = 0;
    for (const char ch : bytes) {
        s = step(s, static_cast<unsigned char>(ch));
        if (m_ends[std::size_t(s)])
            return true;
    }
    return false;
}

bool WordSet::anyIn(QStringView text) const {
    State s = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        s = u < 128 ? step(s, static_cast<unsigned char>(u)) : 0;
        if (m_ends[std::size_t(s)])
            return true;
    }
    return false;
}

} // namespace quarnel
