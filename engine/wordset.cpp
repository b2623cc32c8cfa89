// SPDX-License-Identifier: MIT
#include "wordset.h"

#include <deque>

namespace quarnel {

// Builds an Aho-Corasick automaton from the words and runs texts through it. The constructor makes
// a trie, then fills its missing moves breadth first, so that a search takes one move a character
// and never goes back in the text. Both searches start at state 0 and stop at the first state
// marked as ending a word. The case table is applied to the text alone, so the words must come
// already in lower case when folding.
WordSet::WordSet(const std::vector<QByteArray>& words, bool foldCase) {
    for (int c = 0; c < 256; ++c)
        m_case[std::size_t(c)] =
            foldCase && c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : (unsigned char)c;
    // The words' trie; a move of 0 where there is no child yet.
    m_nodes.emplace_back();
    for (const QByteArray& word : words) {
        State s = 0;
        for (const char ch : word) {
            const auto c = static_cast<unsigned char>(ch) & 0x7F;
            if (m_nodes[std::size_t(s)].next[c] == 0) {
                // The size before the append is the new node's index. Appending may move the
                // nodes, so they are reached by index here, not by a kept reference.
                m_nodes[std::size_t(s)].next[c] = State(m_nodes.size());
                m_nodes.emplace_back();
            }
            s = m_nodes[std::size_t(s)].next[c];
        }
        m_nodes[std::size_t(s)].ends = true;
    }
    // Breadth first, each state's missing moves become its fallback's: where the longest
    // end of what was read that starts a word goes on.
    std::vector<State> fallback(m_nodes.size(), 0);
    std::deque<State> queue;
    // The start's children keep fallback 0; the loop below would make each its own fallback.
    for (const State child : m_nodes[0].next) {
        if (child)
            queue.push_back(child);
    }
    while (!queue.empty()) {
        const State s = queue.front();
        queue.pop_front();
        Node& node = m_nodes[std::size_t(s)];
        // The fallback is nearer the start, so it is already finished. With "abcd" and "bc", the
        // state after "abc" falls back to that of "bc" and ends a word too.
        node.ends = node.ends || m_nodes[std::size_t(fallback[std::size_t(s)])].ends;
        for (std::size_t c = 0; c < 128; ++c) {
            const State child = node.next[c];
            const State via = m_nodes[std::size_t(fallback[std::size_t(s)])].next[c];
            if (child) {
                fallback[std::size_t(child)] = via;
                queue.push_back(child);
            } else {
                node.next[c] = via;
            }
        }
    }
}

bool WordSet::anyIn(QByteArrayView bytes) const {
    State s = 0;
    for (const char ch : bytes) {
        s = step(s, m_case[static_cast<unsigned char>(ch)]);
        if (m_nodes[std::size_t(s)].ends)
            return true;
    }
    return false;
}

bool WordSet::anyIn(QStringView text) const {
    State s = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        s = u < 128 ? step(s, m_case[u]) : 0;
        if (m_nodes[std::size_t(s)].ends)
            return true;
    }
    return false;
}

} // namespace quarnel
