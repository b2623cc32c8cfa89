// SPDX-License-Identifier: MIT
#include "catalogue/largeallocator.h"
#include "catalogue/reader.h"
#include "engine/query.h"
#include "findcommand.h"
#include "form1.h"
#include "widgets/look.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Qt knows the program's folder only as a QString. When the folder's name does not survive
// that (not valid in the locale's encoding) or is unknown, Qt takes the current folder in
// its place and would look for plugins there: leave for the root folder first, which no
// user can write to.
void leaveCurrentFolderIfMistaken() {
    const std::optional<QByteArray> own = quarnel::executableFolder();
    if (own && QFile::encodeName(QFile::decodeName(*own)) == *own)
        return;
    if (::chdir("/") != 0)
        std::perror("quarnel: cannot leave the current folder");
}

// Plugins come only from absolute folders: never from a relative or empty entry, which
// would mean the current folder.
void keepAbsoluteLibraryPaths() {
    QStringList kept;
    for (const QString& path : QCoreApplication::libraryPaths()) {
        if (!path.isEmpty() && QDir::isAbsolutePath(path))
            kept << path;
    }
    QCoreApplication::setLibraryPaths(kept);
}

constexpr char helpText[] = R"(Usage: quarnel [options] [FILE]
Quarnel Database: a catalogue of computer games and the known problems of running them.

Arguments:
  FILE           the catalogue to show: a tab-separated text file

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit

Find from a shell, with no display:
  --find QUERY     print the records that match QUERY as catalogue lines
  --count          print only how many records match (the header line, with
                   --header, is not counted)
  --header         print the catalogue's header line first
  --field F        plain words in field F only: name, creator, problem, fix,
                   sound or date
  --match-case     match the case of letters
  --match-accents  match accents
  --sort COLUMN    in the order of a field (as the Find window sorts it); a
                   list such as creator,-date orders by each where the ones
                   before are equal, - before a column for its descending order
  --reverse        the other way round (without --sort: the file's order
                   reversed)
  --utf8           print the lines in UTF-8 with LF line ends, whatever the
                   file's encoding
  --diff OLD NEW   print what changed from catalogue OLD to NEW: +<TAB>LINE
                   added and ~<TAB>LINE changed (the new line), in NEW's order,
                   then -<TAB>LINE removed, in OLD's order; with --count only
                   ADDED<TAB>CHANGED<TAB>REMOVED. Exit status as diff's: 0 no
                   difference, 1 differences, 2 trouble.
  --count-by F     print each distinct value of field F among the records
                   found and how many have it, as COUNT<TAB>VALUE lines, most
                   first (values grouped as the filter compares them)
  FILE may be - for standard input. QUERY @NAME runs the query saved under NAME
  in the Find window.
  Exit status: --find (with --count or --count-by too) 0 records found, 1 none;
  --diff 0 no difference, 1 differences; 2 an error in every mode (one line on
  standard error).
  QUERY: words; "a phrase"; -word and -"a phrase" (without); a OR b (either;
  side by side binds tighter); (groups) and -(groups); field:word and
  field:"a phrase"; field:= (empty) and -field:= (not empty); field:=value and
  field:="two words" (the whole field is that value); star* and super*bros (a
  * stands for any characters, the word's other end on a word boundary);
  /expression/ and field:/expression/ (a regular expression); date:1990..1995,
  date:1994-1996, date:<1990, date:>=2000 (dates as dates: 199? lies within
  1990..1999, 1997? is 1997 not quite sure; a date that reads as none is an
  error, date:"text" finds the text). changed: (what a reload changed, in the
  Find window) is an error here: compare two versions with --diff.

Without FILE, the first of these that exists is shown:
  1. Data.txt beside the program's executable (a portable copy)
  2. your own catalogue, $XDG_DATA_HOME/quarnel/Data.txt
     (normally ~/.local/share/quarnel/Data.txt)
  3. the sample installed with the program, share/quarnel/sample/Data.txt
     of its install prefix (../share/quarnel/sample/Data.txt from the executable)

In the window: Ctrl+O opens another catalogue, F5 reloads it (it also reloads
by itself when the file changes), Ctrl+L goes to the search box, Ctrl+Q quits;
a right-click shows these commands. Ctrl+F opens the Find window: a table of
every record that narrows as the query above is typed, sorts by any columns,
counts the values of a column with a chart of the years, marks what a reload
changed, keeps the queries asked and saved, and saves the records found as a
catalogue or CSV. See quarnel(1).
)";

constexpr char versionText[] = "quarnel " QUARNEL_VERSION R"(
Copyright (C) 2026 The Quarnel Database team
Licence MIT: free to use, change and share; there is NO WARRANTY, to the extent the law
allows. See /usr/share/doc/quarnel/copyright or the LICENSE file of the source.
)";

// Writes all of text to standard output and makes sure it got there: a full disk is said
// in one line on standard error and ends the program with 2, as for every other output.
int print(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quarnel: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 2;
    }
    return 0;
}

// Qt's messages while it opens the display are held back: when no display can be opened,
// Qt ends the program with a message meant for someone who installed it wrong, and a core
// dump. Here one line says what happened instead, and the exit status is 2; when the display
// opens, the messages held are said as they would have been.
class DisplayOpening {
public:
    DisplayOpening() {
        held() = {};
        m_previous = qInstallMessageHandler(&DisplayOpening::hold);
    }
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;
    ~DisplayOpening() {
        qInstallMessageHandler(m_previous);
        for (const Held& h : held()) {
            const QMessageLogContext context(nullptr, 0, nullptr, h.category.constData());
            (m_previous ? m_previous : &DisplayOpening::toStandardError)(h.type, context,
                                                                         h.message);
        }
        held().clear();
    }

private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    // A message handler is a plain function: what it holds has to live beside it.
    static std::vector<Held>& held() {
        static std::vector<Held> messages;
        return messages;
    }
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtFatalMsg) {
            std::fputs("quarnel: no display could be opened (is DISPLAY or WAYLAND_DISPLAY "
                       "set?); --find, --help and --version need none\n",
                       stderr);
            std::fflush(stderr);
            std::_Exit(2);
        }
        held().push_back({type, QByteArray(context.category ? context.category : ""), message});
    }
    static void toStandardError(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    QtMessageHandler m_previous = nullptr;
};

// What the command line asks for, read before Qt starts: --help and --version need no
// display, and the catalogue is read while Qt starts up.
struct CommandLine {
    enum class Then { Run, Help, Version, Find, Diff, Wrong } then = Then::Run;
    QString wrong;
    std::optional<QByteArray> file; // as the system's bytes
    FindCommand find;
    DiffCommand diff;
};

// Ours, beside Qt's own.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this help and exit")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("show the version and exit")};
    QCommandLineOption find{QStringLiteral("find"), QString(), QStringLiteral("QUERY")};
    QCommandLineOption count{QStringLiteral("count")};
    QCommandLineOption header{QStringLiteral("header")};
    QCommandLineOption field{QStringLiteral("field"), QString(), QStringLiteral("F")};
    QCommandLineOption matchCase{QStringLiteral("match-case")};
    QCommandLineOption matchAccents{QStringLiteral("match-accents")};
    QCommandLineOption sort{QStringLiteral("sort"), QString(), QStringLiteral("COLUMN")};
    QCommandLineOption reverse{QStringLiteral("reverse")};
    QCommandLineOption utf8{QStringLiteral("utf8")};
    QCommandLineOption countBy{QStringLiteral("count-by"), QString(), QStringLiteral("FIELD")};
    QCommandLineOption diff{QStringLiteral("diff")};
};

void addOptions(QCommandLineParser& parser, const Options& o) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* option :
         {&o.help, &o.version, &o.find, &o.count, &o.header, &o.field, &o.matchCase,
          &o.matchAccents, &o.sort, &o.utf8, &o.countBy, &o.diff})
        parser.addOption(*option);
    // Qt's own options (-platform, -style, ...) are left for QApplication to take.
    for (const char* name : {"platform", "platformtheme", "plugin", "style", "display",
                             "qwindowgeometry", "qwindowtitle", "qwindowicon", "stylesheet"}) {
        QCommandLineOption qt(QLatin1String(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    // --reverse is Qt's (right-to-left layout) for the window, ours with --find.
    parser.addOption(o.reverse);
    for (const char* name : {"widgetcount", "sync"}) {
        QCommandLineOption qt{QLatin1String(name)};
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the catalogue to show"));
}

// --sort's columns, "creator,-date": the first the sort column, each with - descending;
// false when one is no field (line says which).
bool readSortColumns(const QString& value, CommandLine& line) {
    const QStringList columns = value.split(u',');
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString name = columns[i].trimmed();
        const bool descending = name.startsWith(u'-');
        if (descending)
            name.remove(0, 1);
        const int field = quarnel::queryField(name);
        if (field < 0) {
            line.then = CommandLine::Then::Wrong;
            line.wrong =
                QStringLiteral("no field %1: use name, creator, problem, fix, sound or date")
                    .arg(name);
            return false;
        }
        if (i == 0) {
            line.find.sortColumn = field;
            line.find.sortDescending = descending;
        } else {
            line.find.thenBy.emplace_back(field, descending);
        }
    }
    return true;
}

// --find and the options that go with it; false when one of them is wrong (line says why).
bool readFind(const QCommandLineParser& parser, const Options& o, CommandLine& line) {
    if (!parser.isSet(o.find)) {
        // Named, so that the user knows which one: --count alone needs --find.
        for (const QCommandLineOption* option : {&o.count, &o.header, &o.field, &o.matchCase,
                                                 &o.matchAccents, &o.sort, &o.utf8, &o.countBy}) {
            if (parser.isSet(*option)) {
                line.then = CommandLine::Then::Wrong;
                line.wrong =
                    QStringLiteral("--%1 goes with --find QUERY").arg(option->names().constFirst());
                return false;
            }
        }
        return true;
    }
    line.then = CommandLine::Then::Find;
    line.find.query = parser.value(o.find);
    line.find.count = parser.isSet(o.count);
    line.find.header = parser.isSet(o.header);
    line.find.matchCase = parser.isSet(o.matchCase);
    line.find.matchAccents = parser.isSet(o.matchAccents);
    line.find.reverse = parser.isSet(o.reverse);
    line.find.utf8 = parser.isSet(o.utf8);
    if (parser.isSet(o.sort) && !readSortColumns(parser.value(o.sort), line))
        return false;
    for (const auto& [option, into] :
         {std::pair{&o.field, &line.find.field}, std::pair{&o.countBy, &line.find.countBy}}) {
        if (!parser.isSet(*option))
            continue;
        *into = quarnel::queryField(parser.value(*option));
        if (*into < 0) {
            line.then = CommandLine::Then::Wrong;
            line.wrong =
                QStringLiteral("no field %1: use name, creator, problem, fix, sound or date")
                    .arg(parser.value(*option));
            return false;
        }
    }
    // Counts have an order of their own and no lines: what would change them is named.
    if (line.find.countBy >= 0) {
        for (const QCommandLineOption* option : {&o.count, &o.header, &o.sort, &o.reverse}) {
            if (parser.isSet(*option)) {
                line.then = CommandLine::Then::Wrong;
                line.wrong = QStringLiteral("--%1 does not go with --count-by")
                                 .arg(option->names().constFirst());
                return false;
            }
        }
    }
    return true;
}

// The argument's own bytes: a name that is not valid in the locale's encoding must not turn
// into another name on the way through a QString.
QByteArray fileArgument(const QString& file, int argc, char* argv[]) {
    for (int i = argc - 1; i > 0; --i) {
        if (QString::fromLocal8Bit(argv[i]) == file)
            return QByteArray(argv[i]);
    }
    return QFile::encodeName(file);
}

// --diff OLD NEW, with --count or --utf8 alone; false when something else is given (line
// says what).
bool readDiff(const QCommandLineParser& parser, const Options& o, CommandLine& line,
              const QStringList& files, int argc, char* argv[]) {
    for (const QCommandLineOption* option : {&o.find, &o.header, &o.field, &o.matchCase,
                                             &o.matchAccents, &o.sort, &o.reverse, &o.countBy}) {
        if (parser.isSet(*option)) {
            line.then = CommandLine::Then::Wrong;
            line.wrong =
                QStringLiteral("--%1 does not go with --diff").arg(option->names().constFirst());
            return false;
        }
    }
    if (files.size() != 2) {
        line.then = CommandLine::Then::Wrong;
        line.wrong = QStringLiteral("--diff compares two catalogues: quarnel --diff OLD NEW");
        return false;
    }
    line.then = CommandLine::Then::Diff;
    line.diff = DiffCommand{fileArgument(files[0], argc, argv), fileArgument(files[1], argc, argv),
                            parser.isSet(o.count), parser.isSet(o.utf8)};
    return true;
}

CommandLine readCommandLine(int argc, char* argv[]) {
    QCommandLineParser parser;
    const Options options;
    addOptions(parser, options);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.then = CommandLine::Then::Wrong;
        line.wrong = parser.errorText();
        return line;
    }
    if (parser.isSet(options.help) || parser.isSet(options.version)) {
        line.then =
            parser.isSet(options.help) ? CommandLine::Then::Help : CommandLine::Then::Version;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(options.diff)) {
        readDiff(parser, options, line, files, argc, argv);
        return line;
    }
    if (!readFind(parser, options, line))
        return line;
    if (files.size() > 1) {
        line.then = CommandLine::Then::Wrong;
        line.wrong = QStringLiteral("only one FILE can be shown");
        return line;
    }
    if (files.size() == 1)
        line.file = fileArgument(files.first(), argc, argv);
    return line;
}

} // namespace

namespace {

// Qt needs a UTF-8 locale: started in the plain C locale (no LANG at all, or LC_ALL=C, as
// scripts and cron jobs run), it switches to C.UTF-8 itself and says so on standard error
// in every run, in every mode. The program makes that same switch first, silently, for the
// plain C locale alone; any other locale not of UTF-8 is the user's to hear about.
void takeUtf8OfThePlainLocale() {
    const char* all = std::getenv("LC_ALL");
    const char* ctype = std::getenv("LC_CTYPE");
    const char* lang = std::getenv("LANG");
    const auto set = [](const char* v) { return v && *v; };
    const char* variable = set(all) ? "LC_ALL" : set(ctype) ? "LC_CTYPE" : "LANG";
    const char* value = set(all) ? all : set(ctype) ? ctype : set(lang) ? lang : "C";
    if (std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0)
        ::setenv(std::strcmp(variable, "LANG") == 0 ? "LC_CTYPE" : variable, "C.UTF-8", 1);
}

} // namespace

int main(int argc, char* argv[]) {
    takeUtf8OfThePlainLocale();
    // Started with standard input closed, the first file the program opens would take its
    // descriptor and be read as "-": /dev/null holds the place, and "-" says it is closed.
    const bool inputClosed = ::fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF;
    if (inputClosed && ::open("/dev/null", O_RDONLY | O_CLOEXEC) != STDIN_FILENO)
        return 2;
    leaveCurrentFolderIfMistaken();
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.then) {
    case CommandLine::Then::Help:
        return print(helpText);
    case CommandLine::Then::Version:
        return print(versionText);
    case CommandLine::Then::Find: {
        FindCommand find = line.find;
        find.file = line.file;
        find.standardInputClosed = inputClosed;
        return runFind(find);
    }
    case CommandLine::Then::Diff: {
        DiffCommand diff = line.diff;
        diff.standardInputClosed = inputClosed;
        return runDiff(diff);
    }
    case CommandLine::Then::Wrong:
        std::fprintf(stderr, "quarnel: %s\nTry 'quarnel --help' for more information.\n",
                     qPrintable(quarnel::oneLine(line.wrong)));
        return 2;
    case CommandLine::Then::Run:
        break;
    }

    quarnel::returnLargeBlocksWhenFreed();
    // The catalogue is read while Qt starts up; of a large one only its first records,
    // shown at once, and the rest once they are on screen.
    quarnel::PendingLoad reading(line.file ? line.file : quarnel::defaultCataloguePath(), true);
    keepAbsoluteLibraryPaths();
    std::optional<DisplayOpening> opening(std::in_place);
    QApplication app(argc, argv);
    opening.reset();
    keepAbsoluteLibraryPaths();
    QApplication::setApplicationName(QStringLiteral("Quarnel Database"));
    QApplication::setApplicationVersion(QStringLiteral(QUARNEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Quarnel"));
    quarnel::applyLook();
    quarnel::installTranslations();
    Form1 window(std::move(reading));
    window.show();
    // A file the user named that cannot be read is said in a box too, once the window is up.
    if (line.file)
        QTimer::singleShot(0, &window, &Form1::reportStartError);
    return app.exec();
}
