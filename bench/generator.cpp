// SPDX-License-Identifier: MIT
#include "generator.h"

#include <array>
#include <string_view>

namespace quarnel {

namespace {

// splitmix64: tiny, fast and the same on every platform, unlike std's distributions.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next() {
        // Unsigned wraparound is intended: an odd step takes the state through all 2^64 values
        // before it repeats. The lines below scramble a copy and leave the state alone.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }

private:
    quint64 m_state;
};

// Windows-1252 bytes: \xe9 e-acute, \xf8 o-slash, \xf6 o-umlaut, \xe7 c-cedilla.
constexpr std::array<std::string_view, 40> nameWords = {
    "Star",    "Quest",   "Dungeon",   "Racer",  "Castle",     "Shadow",   "Legend",   "Harbour",
    "Iron",    "Crystal", "Frost",     "Ember",  "Thunder",    "Garden",   "Station",  "Empire",
    "Galaxy",  "Knight",  "Pirate",    "Tower",  "M\xe9ridor", "Fj\xf8rd", "K\xf6nig", "Gar\xe7on",
    "Drift",   "Siege",   "Relay",     "Moon",   "Copper",     "Vesper",   "Night",    "Raven",
    "Warlord", "Odyssey", "Labyrinth", "Voyage", "Sorcerer",   "Rally",    "Outpost",  "Keep"};
constexpr std::array<std::string_view, 24> companyWords = {
    "Bluewick",  "Ollenby",  "Kettle",        "Forge",      "Nornfield", "Quillon",
    "Amberlane", "Wren",     "Corvane",       "Greyhollow", "Tinmoth",   "Pellwick",
    "Soft",      "Games",    "Interactive",   "Studio",     "Labs",      "Digital",
    "Works",     "Software", "Entertainment", "Bytes",      "Arts",      "Systems"};
constexpr std::array<std::string_view, 40> textWords = {
    "crashes", "on",      "start",  "with",   "the",      "sound",      "card",   "set",
    "to",      "high",    "memory", "screen", "flickers", "when",       "music",  "plays",
    "install", "patch",   "turn",   "off",    "lower",    "resolution", "mouse",  "stutters",
    "in",      "menus",   "run",    "as",     "windowed", "mode",       "update", "driver",
    "colours", "garbled", "delete", "config", "file",     "joystick",   "fails",  "saves"};
constexpr std::array<std::string_view, 12> soundNames = {
    "SoundBlaster 16",   "SoundBlaster Pro", "General MIDI",       "Roland MT-32",
    "Gravis Ultrasound", "DirectSound 3D",   "EAX 2.0 surround",   "OpenAL positional",
    "XAudio2 stereo",    "PC speaker beeps", "AdLib FM synthesis", "A3D 1.0 headphones"};

// Appends random words, parted by spaces, until a length drawn from minLength to maxLength is
// reached or the next word would pass maxLength. Needs minLength <= maxLength, and no word longer
// than maxLength, since the first goes in unchecked.
template <std::size_t N>
void appendWords(QByteArray& out, Random& rng, const std::array<std::string_view, N>& words,
                 std::size_t minLength, std::size_t maxLength) {
    // The + 1 makes maxLength itself possible: for 10 and 30, below(21) adds 0 to 20.
    const std::size_t target = minLength + rng.below(maxLength - minLength + 1);
    // out already holds earlier fields, so lengths are measured from here.
    const qsizetype start = out.size();
    for (;;) {
        const std::string_view w = words[rng.below(N)];
        const std::size_t have = std::size_t(out.size() - start);
        if (have > 0) {
            // The 1 is the space: with 20 bytes so far and a limit of 25, a 6-byte word would make
            // 27, so the text ends at 20.
            if (have + 1 + w.size() > maxLength)
                break;
            out.append(' ');
        }
        out.append(w.data(), qsizetype(w.size()));
        if (std::size_t(out.size() - start) >= target)
            break;
    }
    // A word that did not fit can end the loop early; padding keeps the lower bound.
    while (std::size_t(out.size() - start) < minLength)
        out.append('!');
}

} // namespace

// All draws come from one generator in a fixed order, so adding, removing or reordering a draw, or
// resizing a word list, changes the output for the same seed.
QByteArray generateCatalogue(qsizetype count, quint64 seed) {
    Random rng(seed);
    QByteArray out;
    // An estimate to limit regrowth, not a bound: a record takes up to 164 bytes (135 of words, 18
    // of sound, 4 of year, 7 of separators), and the array grows if needed.
    out.reserve(count * 128 + 64);
    // The fields below must be appended in this column order.
    out.append("Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n");
    for (qsizetype i = 0; i < count; ++i) {
        appendWords(out, rng, nameWords, 10, 30);
        out.append('\t');
        appendWords(out, rng, companyWords, 10, 25);
        out.append('\t');
        appendWords(out, rng, textWords, 15, 40);
        out.append('\t');
        appendWords(out, rng, textWords, 15, 40);
        out.append('\t');
        const std::string_view sound = soundNames[rng.below(soundNames.size())];
        out.append(sound.data(), qsizetype(sound.size()));
        out.append('\t');
        // Years run from 1980 to 2024.
        out.append(QByteArray::number(1980 + int(rng.below(45))));
        out.append("\r\n");
    }
    return out;
}

} // namespace quarnel
