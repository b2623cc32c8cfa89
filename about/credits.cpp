// SPDX-License-Identifier: MIT
#include "credits.h"

namespace quarnel {

// Builds the credits as one string from adjacent literals, which the compiler joins with nothing
// between them, so a piece that lost its \r\n would run into the next line. The text does not pass
// through tr() and reads the same in every language. frmAbout turns the line ends into \n, then
// uses the result both as the label's text and as its accessible description. That label has a
// fixed height of 5655 twips, 377 pixels at 15 to a pixel, so added lines may need m_height raised
// there or they are cut off at the bottom.
QString creditsText() {
    return QStringLiteral("The Quarnel team presents: every game, every fix       \r\n"
                          " \r\n"
                          "Version 1.0  \r\n"
                          "\r\n"
                          "Credits:\r\n"
                          "Programming: \r\n"
                          "The Quarnel Database team, Quarnel Studio\r\n"
                          "\r\n"
                          "Special Thanks To:\r\n"
                          "A fellow player, for the idea of this program\r\n"
                          "\r\n"
                          "Support and help:\r\n"
                          "The catalogue's first testers\r\n"
                          "Everyone who reported a problem\r\n"
                          "Everyone who sent in a fix\r\n"
                          "The retro gaming community\r\n"
                          "The sound card tinkerers\r\n"
                          "The old hardware collectors\r\n"
                          "Friends and family of the team\r\n"
                          "\r\n"
                          "A member of the Quarnel network of game sites\r\n"
                          "Thanks to our supporters:\r\n"
                          "Quarnel Games - games.example.org\r\n"
                          "Quarnel Sound - sound.example.org\r\n"
                          "Quarnel Fixes - fixes.example.org\r\n"
                          "For future updates, come and visit\r\n"
                          "our web forum:\r\n"
                          "https://forum.example.org/\r\n");
}

} // namespace quarnel
