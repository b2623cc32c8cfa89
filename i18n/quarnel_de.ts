<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FindWindow</name>
    <message>
        <source>Find in Catalogue</source>
        <translation>Im Katalog suchen</translation>
    </message>
    <message>
        <source>Find in all fields</source>
        <translation>In allen Feldern suchen</translation>
    </message>
    <message>
        <source>Field to find in</source>
        <translation>Feld</translation>
    </message>
    <message>
        <source>All fields</source>
        <translation>Alle Felder</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Groß/klein beachten</translation>
    </message>
    <message>
        <source>Match accents</source>
        <translation>Akzente beachten</translation>
    </message>
    <message>
        <source>Records found</source>
        <translation>Gefundene Datensätze</translation>
    </message>
    <message>
        <source>Too many records to find in</source>
        <translation>Zu viele Datensätze zum Suchen</translation>
    </message>
    <message>
        <source>Not enough memory to %1.</source>
        <translation>Nicht genug Speicher, um %1.</translation>
    </message>
    <message>
        <source>find these records</source>
        <translation>diese Datensätze zu finden</translation>
    </message>
    <message>
        <source>show these records</source>
        <translation>diese Datensätze zu zeigen</translation>
    </message>
    <message>
        <source>copy these records</source>
        <translation>diese Datensätze zu kopieren</translation>
    </message>
    <message numerus="yes">
        <source>%1 of at least %Ln records, reading…</source>
        <translation>
            <numerusform>%1 von mindestens %Ln Datensatz, wird gelesen…</numerusform>
            <numerusform>%1 von mindestens %Ln Datensätzen, wird gelesen…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln records</source>
        <translation>
            <numerusform>%1 von %Ln Datensatz</numerusform>
            <numerusform>%1 von %Ln Datensätzen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>Open…</source>
        <translation>Öffnen…</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Copy record</source>
        <translation>Datensatz kopieren</translation>
    </message>
    <message>
        <source>Go to search box</source>
        <translation>Zum Suchfeld</translation>
    </message>
    <message>
        <source>Find in all fields…</source>
        <translation>In allen Feldern suchen…</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open Catalogue</source>
        <translation>Katalog öffnen</translation>
    </message>
    <message>
        <source>Catalogues (*.txt *.tsv);;All files (*)</source>
        <translation>Kataloge (*.txt *.tsv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Cannot read the catalogue %1: %2.</source>
        <translation>Der Katalog %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>Game Name</source>
        <translation>Spielname</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Known Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>How to fix it</source>
        <translation>Abhilfe</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>First record</source>
        <translation>Erster Datensatz</translation>
    </message>
    <message>
        <source>Previous record</source>
        <translation>Vorheriger Datensatz</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>Nächster Datensatz</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>Letzter Datensatz</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Suchtext</translation>
    </message>
    <message>
        <source>Games</source>
        <translation>Spiele</translation>
    </message>
    <message>
        <source>The name of %1 is not valid text in this system&apos;s encoding, so it cannot be opened from here. Rename the file, or give it on the command line.</source>
        <translation>Der Name von %1 ist in der Zeichenkodierung dieses Systems kein gültiger Text und kann deshalb hier nicht geöffnet werden. Benennen Sie die Datei um oder geben Sie sie auf der Befehlszeile an.</translation>
    </message>
    <message>
        <source>Not enough memory to search the names.</source>
        <translation>Nicht genug Speicher, um die Namen zu durchsuchen.</translation>
    </message>
    <message>
        <source>No catalogue: %1: %2</source>
        <translation>Kein Katalog: %1: %2</translation>
    </message>
</context>
<context>
    <name>Form2</name>
    <message>
        <source>Your Search Results</source>
        <translation>Ihre Suchergebnisse</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Mitwirkende</translation>
    </message>
</context>
<context>
    <name>quarnel</name>
    <message>
        <source>Game Name</source>
        <translation>Spielname</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Known Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>How to fix it</source>
        <translation>Abhilfe</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
</context>
<context>
    <name>quarnel::LoadResult</name>
    <message>
        <source>No such file or directory</source>
        <translation>Datei oder Verzeichnis nicht gefunden</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Keine Berechtigung</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Vorgang nicht zulässig</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Ist kein Verzeichnis</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Zu viele Ebenen aus symbolischen Verknüpfungen</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Dateiname zu lang</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Eingabe-/Ausgabefehler</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Nicht genügend Hauptspeicher verfügbar</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Zu viele offene Dateien</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>Die Ressource ist zur Zeit nicht verfügbar</translation>
    </message>
    <message>
        <source>not enough memory to read it</source>
        <translation>nicht genug Speicher, um ihn zu lesen</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>it is mostly empty space (a sparse file), not a catalogue</source>
        <translation>er besteht fast nur aus Leerraum (eine Sparse-Datei) und ist kein Katalog</translation>
    </message>
    <message>
        <source>the program&apos;s own folder is unknown</source>
        <translation>der Ordner des Programms ist unbekannt</translation>
    </message>
</context>
</TS>
