// SPDX-License-Identifier: MIT
#include "look.h"

#include "catalogue/catalogue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTranslator>
#include <QWidget>
#include <algorithm>

namespace quarnel {

// Sets one fixed light look for the application and offers helpers its windows share. lightPalette
// feeds both applyLook, which sets it for the whole application, and setUpFixedWindow, which sets
// it once more on a single window. installTranslations hands its translators to qApp, so the
// application object must exist by then, and fieldCaption looks its words up when called, so
// captions asked for earlier stay untranslated. placeBeside only works out a rectangle and leaves
// moving the window to its caller.
QPalette lightPalette() {
    QPalette p(QColor(0xEF, 0xEF, 0xEF)); // buttons and windows; the rest follows from it
    // Disabled is left out here: the roles not set for it below keep what the constructor derived
    // from the button colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
        p.setColor(group, QPalette::Text, Qt::black);
        p.setColor(group, QPalette::WindowText, Qt::black);
        p.setColor(group, QPalette::ButtonText, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
        p.setColor(group, QPalette::ToolTipText, Qt::black);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x6E, 0x6E, 0x6E));
        p.setColor(group, QPalette::Link, QColor(0x00, 0x57, 0xAE));
    }
    // The same grey the palette is built from, so a disabled field blends into its window.
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xEF, 0xEF, 0xEF));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6E, 0x6E, 0x6E));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6E, 0x6E, 0x6E));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6E, 0x6E, 0x6E));
    return p;
}

void applyLook() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(lightPalette());
}

void installTranslations() {
    // A default-made QLocale is the default locale, so QLocale::setDefault has an effect here only
    // if called earlier.
    const QLocale locale;
    // Qt's from its own absolute folder, the program's from its resources.
    auto* qt = new QTranslator(qApp);
    // load tries names from the more specific to the more general, such as qtbase_de_DE and then
    // qtbase_de.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // English is the source's language and needs only its plural forms: also the C locale's.
    auto* own = new QTranslator(qApp);
    // The English file is tried only when none fits the locale. Translators are asked in reverse
    // order of installing, so this one comes before Qt's.
    if (own->load(locale, QStringLiteral("quarnel"), QStringLiteral("_"),
                  QStringLiteral(":/i18n")) ||
        own->load(QStringLiteral(":/i18n/quarnel_en")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
}

// To be called before the window is shown, since setWindowFlags hides a visible one.
void setUpFixedWindow(QWidget* window, int widthTwips, int heightTwips) {
    // The mask keeps the window's type and drops its other hints; CustomizeWindowHint then turns
    // off the default ones, so that just those named here remain.
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    // twips drops the remainder: 4815 and 4829 both give 321 pixels.
    window->setFixedSize(twips(widthTwips), twips(heightTwips));

    // A dark desktop theme would otherwise leave light-grey windows with light text.
    window->setPalette(lightPalette());

    // Sized in pixels, not points: the boxes are sized in pixels, so the text must follow
    // them rather than the desktop's dots-per-inch setting.
    QFont font = window->font();
    font.setPixelSize(10);
    window->setFont(font);
}

QMessageBox* openWarning(QWidget* window, const QString& text, const char* objectName) {
    // The names and queries a warning quotes are shown as plain text on one line.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quarnel Database"),
                                quarnel::oneLine(text), QMessageBox::Ok, window);
    box->setTextFormat(Qt::PlainText); // a name with "<b>" in it is not markup
    box->setObjectName(QLatin1String(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

QRect placeBeside(const QWidget* main, QSize size, int minWidth) {
    // Frames as the main window's: a window's own is not known before it is shown.
    const QRect mainFrame = main->frameGeometry();
    const QRect inner = main->geometry();
    // The thickness of the frame on each side, all 0 while main's two rectangles are the same.
    const QMargins frame(inner.left() - mainFrame.left(), inner.top() - mainFrame.top(),
                         mainFrame.right() - inner.right(), mainFrame.bottom() - inner.bottom());
    const QScreen* screen = main->screen();
    const QRect free =
        screen ? screen->availableGeometry() : mainFrame.united(QRect(QPoint(), size));
    constexpr int gap = 8;
    // With main's frame from 100 to 899 on a screen from 0 to 1919, right is 1919 - 899 - 8 = 1012
    // and left is 100 - 0 - 8 = 92.
    const int right = free.right() - mainFrame.right() - gap; // room on each side, frame included
    const int left = mainFrame.left() - free.left() - gap;
    QSize framed = size.grownBy(frame);
    bool toRight = framed.width() <= right || (framed.width() > left && right >= left);
    const int room = toRight ? right : left;
    // With a room of 500, a framed width of 602 becomes 500, unless minWidth and the frame need
    // more; then the clamp below may push the window over main.
    if (framed.width() > room)
        framed.setWidth(std::max(room, minWidth + frame.left() + frame.right()));
    QPoint at(toRight ? mainFrame.right() + 1 + gap : mainFrame.left() - gap - framed.width(),
              mainFrame.top());
    // right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower, which std::clamp does not allow.
    at.setX(
        std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - framed.width())));
    at.setY(
        std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - framed.height())));
    // Cut after the clamp: a window too tall already starts at the top of the free area and now
    // just fills it.
    framed.setHeight(std::min(framed.height(), free.height()));
    // Back to the area inside the frame, which is what setGeometry takes; move() would count the
    // frame.
    return QRect(at + QPoint(frame.left(), frame.top()), framed.shrunkBy(frame));
}

QString fieldCaption(Field field) {
    switch (field) {
    case Field::Name:
        return QCoreApplication::translate("quarnel", "Game Name");
    case Field::Creator:
        return QCoreApplication::translate("quarnel", "Creator");
    case Field::KnownProblem:
        return QCoreApplication::translate("quarnel", "Known Problem");
    case Field::HowToFix:
        return QCoreApplication::translate("quarnel", "How to fix it");
    case Field::Sound:
        return QCoreApplication::translate("quarnel", "Sound");
    case Field::Date:
        return QCoreApplication::translate("quarnel", "Date");
    }
    // Reached only by a value that is none of the cases above.
    return {};
}

} // namespace quarnel
