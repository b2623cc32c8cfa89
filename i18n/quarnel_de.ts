<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CountsPane</name>
    <message>
        <location filename="../findwindow/countspane.cpp" line="22"/>
        <source>Counts of</source>
        <translation>Anzahl je</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="26"/>
        <source>Column to count the values of</source>
        <translation>Spalte, deren Werte gezählt werden</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="33"/>
        <source>Records</source>
        <translation>Datensätze</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="33"/>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="33"/>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="37"/>
        <source>Values and their numbers of records</source>
        <translation>Werte und ihre Anzahl an Datensätzen</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="38"/>
        <source>Click a value for its records, Ctrl+click for the others</source>
        <translation>Klick auf einen Wert zeigt seine Datensätze, Strg+Klick die übrigen</translation>
    </message>
    <message>
        <location filename="../findwindow/countspane.cpp" line="110"/>
        <source>Counting…</source>
        <translation>Zählt…</translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/countspane.cpp" line="114"/>
        <source>%n value(s) among %1 records</source>
        <translation>
            <numerusform>%n Wert unter %1 Datensätzen</numerusform>
            <numerusform>%n Werte unter %1 Datensätzen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FindWindow</name>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="62"/>
        <location filename="../findwindow/findwindow.cpp" line="63"/>
        <location filename="../findwindow/findwindow.cpp" line="393"/>
        <source>Find in Catalogue</source>
        <translation>Im Katalog suchen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="78"/>
        <source>Find: words, &quot;a phrase&quot;, -without, creator:nintendo, fix:=, date:1990..1995</source>
        <translation>Suchen: Wörter, &quot;eine Wortfolge&quot;, -ohne, hersteller:nintendo, abhilfe:=, datum:1990..1995</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="79"/>
        <source>Find in all fields</source>
        <translation>In allen Feldern suchen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="97"/>
        <location filename="../findwindow/findwindow.cpp" line="98"/>
        <source>Clear the filter</source>
        <translation>Filter leeren</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="108"/>
        <source>Field to find in</source>
        <translation>Feld</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="109"/>
        <source>All fields</source>
        <translation>Alle Felder</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="113"/>
        <source>Match case</source>
        <translation>Groß/klein beachten</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="115"/>
        <source>Match accents</source>
        <translation>Akzente beachten</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="119"/>
        <source>Value counts</source>
        <translation>Werte zählen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="121"/>
        <source>The values of a column among the records found, and how many records have each (Ctrl+K)</source>
        <translation>Die Werte einer Spalte unter den gefundenen Datensätzen und wie viele Datensätze jeden haben (Strg+K)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="125"/>
        <source>Queries</source>
        <translation>Abfragen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="126"/>
        <source>Save this query, or use, rename or delete one saved; Up and Down in the filter bring back the queries asked before</source>
        <translation>Diese Abfrage speichern, oder eine gespeicherte verwenden, umbenennen oder löschen; Auf und Ab im Filter holen frühere Abfragen zurück</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="145"/>
        <source>Records found</source>
        <translation>Gefundene Datensätze</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="336"/>
        <source>count these values</source>
        <translation>diese Werte zu zählen</translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="394"/>
        <source>Find in %1 (%Ln records)</source>
        <translation>
            <numerusform>In %1 suchen (%Ln Datensatz)</numerusform>
            <numerusform>In %1 suchen (%Ln Datensätze)</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="438"/>
        <source>Too many records to find in</source>
        <translation>Zu viele Datensätze zum Suchen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="472"/>
        <source>Not enough memory to %1.</source>
        <translation>Nicht genug Speicher, um %1.</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="665"/>
        <source>The found records are not saved as %1: it is not a regular file (a named pipe, a device or a socket). Choose another file.</source>
        <translation>Die gefundenen Datensätze werden nicht als %1 gespeichert: Das ist keine gewöhnliche Datei (eine benannte Pipe, ein Gerät oder ein Socket). Wählen Sie eine andere Datei.</translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="835"/>
        <source>, and %Ln removed</source>
        <translation>
            <numerusform>, und %Ln entfernter</numerusform>
            <numerusform>, und %Ln entfernte</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="840"/>
        <source> (the records removed were too many to keep)</source>
        <translation> (die entfernten Datensätze waren zu viele, um sie zu behalten)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="846"/>
        <source>Added at the last read</source>
        <translation>Beim letzten Lesen hinzugekommen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="846"/>
        <source>Changed at the last read</source>
        <translation>Beim letzten Lesen geändert</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="847"/>
        <source>Removed at the last read</source>
        <translation>Beim letzten Lesen entfernt</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="861"/>
        <source>%1 added, %2 changed, %3 removed since %4</source>
        <translation>%1 neu, %2 geändert, %3 entfernt seit %4</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="927"/>
        <source>Save this query…</source>
        <translation>Diese Abfrage speichern…</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="934"/>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="935"/>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="942"/>
        <source>Rename the query</source>
        <translation>Abfrage umbenennen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="943"/>
        <source>New name of “%1”:</source>
        <translation>Neuer Name für „%1“:</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="946"/>
        <source>A query is named so already, or the name is empty.</source>
        <translation>Eine Abfrage heißt schon so, oder der Name ist leer.</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="959"/>
        <source>Save this query</source>
        <translation>Diese Abfrage speichern</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="960"/>
        <source>Name (quarnel --find @NAME runs it):</source>
        <translation>Name (quarnel --find @NAME führt sie aus):</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="963"/>
        <source>A saved query needs a name.</source>
        <translation>Eine gespeicherte Abfrage braucht einen Namen.</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="334"/>
        <source>find these records</source>
        <translation>diese Datensätze zu finden</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="81"/>
        <source>&lt;p&gt;Every word somewhere in the record (or in the field chosen beside).&lt;/p&gt;&lt;p&gt;&lt;b&gt;&quot;a phrase&quot;&lt;/b&gt;: its words in this order, next to each other&lt;br&gt;&lt;b&gt;-word&lt;/b&gt;, &lt;b&gt;-&quot;a phrase&quot;&lt;/b&gt;: records without it&lt;br&gt;&lt;b&gt;a OR b&lt;/b&gt;: either; &lt;b&gt;(a OR b) c&lt;/b&gt;, &lt;b&gt;-(a b)&lt;/b&gt;: groups&lt;br&gt;&lt;b&gt;creator:nintendo&lt;/b&gt;, &lt;b&gt;problem:&quot;does not work&quot;&lt;/b&gt;: in that field (name, creator, problem, fix, sound, date)&lt;br&gt;&lt;b&gt;fix:=&lt;/b&gt;: the field is empty; &lt;b&gt;-fix:=&lt;/b&gt;: it is not; &lt;b&gt;creator:=Atari&lt;/b&gt;: the whole field is that&lt;br&gt;&lt;b&gt;star*&lt;/b&gt;: a word that starts with star; &lt;b&gt;/expression/&lt;/b&gt;: a regular expression&lt;br&gt;&lt;b&gt;date:1990..1995&lt;/b&gt;, &lt;b&gt;date:1994-1996&lt;/b&gt;, &lt;b&gt;date:&amp;lt;1990&lt;/b&gt;, &lt;b&gt;date:&amp;gt;=2000&lt;/b&gt;: dates as dates (199? lies within 1990..1999, 1997? is 1997, not quite sure)&lt;/p&gt;</source>
        <translation>&lt;p&gt;Jedes Wort irgendwo im Datensatz (oder im daneben gewählten Feld).&lt;/p&gt;&lt;p&gt;&lt;b&gt;&quot;eine Wortfolge&quot;&lt;/b&gt;: ihre Wörter in dieser Reihenfolge, direkt hintereinander&lt;br&gt;&lt;b&gt;-wort&lt;/b&gt;, &lt;b&gt;-&quot;eine Wortfolge&quot;&lt;/b&gt;: Datensätze ohne sie&lt;br&gt;&lt;b&gt;a OR b&lt;/b&gt;: eines von beiden; &lt;b&gt;(a OR b) c&lt;/b&gt;, &lt;b&gt;-(a b)&lt;/b&gt;: Gruppen&lt;br&gt;&lt;b&gt;hersteller:nintendo&lt;/b&gt;, &lt;b&gt;problem:&quot;does not work&quot;&lt;/b&gt;: in diesem Feld (spielname, hersteller, problem, abhilfe, ton, datum)&lt;br&gt;&lt;b&gt;abhilfe:=&lt;/b&gt;: das Feld ist leer; &lt;b&gt;-abhilfe:=&lt;/b&gt;: es ist nicht leer; &lt;b&gt;hersteller:=Atari&lt;/b&gt;: das ganze Feld ist genau das&lt;br&gt;&lt;b&gt;star*&lt;/b&gt;: ein Wort, das mit star beginnt; &lt;b&gt;/Ausdruck/&lt;/b&gt;: ein regulärer Ausdruck&lt;br&gt;&lt;b&gt;datum:1990..1995&lt;/b&gt;, &lt;b&gt;datum:1994-1996&lt;/b&gt;, &lt;b&gt;datum:&amp;lt;1990&lt;/b&gt;, &lt;b&gt;datum:&amp;gt;=2000&lt;/b&gt;: Daten als Daten (199? liegt in 1990..1999, 1997? ist 1997, nicht ganz sicher)&lt;/p&gt;</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="335"/>
        <source>sort these records</source>
        <translation>diese Datensätze zu sortieren</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="494"/>
        <source>show these records</source>
        <translation>diese Datensätze zu zeigen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="607"/>
        <source>Only records with this %1</source>
        <translation>Nur Datensätze mit diesem Wert in %1</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="608"/>
        <source>Without this %1</source>
        <translation>Ohne diesen Wert in %1</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="610"/>
        <source>Save found records as…</source>
        <translation>Gefundene Datensätze speichern unter…</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="619"/>
        <source>Catalogue, as the open one (*.txt *.tsv)</source>
        <translation>Katalog, wie der geöffnete (*.txt *.tsv)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="620"/>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="621"/>
        <source>CSV for spreadsheets, UTF-8 with a byte-order mark (*.csv)</source>
        <translation>CSV für Tabellenkalkulationen, UTF-8 mit Byte-Order-Mark (*.csv)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="630"/>
        <source>Save found records as</source>
        <translation>Gefundene Datensätze speichern unter</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="663"/>
        <source>The found records are not saved over %1: it is the catalogue they were found in. Choose another file.</source>
        <translation>Die gefundenen Datensätze werden nicht über %1 gespeichert: Das ist der Katalog, in dem sie gefunden wurden. Wählen Sie eine andere Datei.</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="690"/>
        <source>The found records could not be saved as %1: %2.</source>
        <translation>Die gefundenen Datensätze konnten nicht als %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="337"/>
        <location filename="../findwindow/findwindow.cpp" line="346"/>
        <source>copy these records</source>
        <translation>diese Datensätze zu kopieren</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="681"/>
        <source>Saving… %1 of %2 records (Esc stops)</source>
        <translation>Speichern… %1 von %2 Datensätzen (Esc bricht ab)</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="693"/>
        <source>Saving stopped: nothing was written.</source>
        <translation>Speichern abgebrochen: Es wurde nichts geschrieben.</translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="694"/>
        <source>Saved %Ln records as %1.</source>
        <translation>
            <numerusform>%Ln Datensatz als %1 gespeichert.</numerusform>
            <numerusform>%Ln Datensätze als %1 gespeichert.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="802"/>
        <source>Fit the columns to the window</source>
        <translation>Spalten an das Fenster anpassen</translation>
    </message>
    <message>
        <location filename="../findwindow/findwindow.cpp" line="813"/>
        <source>Looking…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="833"/>
        <source>%1 of at least %Ln records, reading…</source>
        <translation>
            <numerusform>%1 von mindestens %Ln Datensatz, wird gelesen…</numerusform>
            <numerusform>%1 von mindestens %Ln Datensätzen, wird gelesen…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="832"/>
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
        <location filename="../app/form1.cpp" line="162"/>
        <source>Open…</source>
        <translation>Öffnen…</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="164"/>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="168"/>
        <source>Copy record</source>
        <translation>Datensatz kopieren</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="170"/>
        <source>Go to search box</source>
        <translation>Zum Suchfeld</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="172"/>
        <source>Find in all fields…</source>
        <translation>In allen Feldern suchen…</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="175"/>
        <location filename="../app/form1.cpp" line="418"/>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="177"/>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="250"/>
        <source>Open Catalogue</source>
        <translation>Katalog öffnen</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="250"/>
        <source>Catalogues (*.txt *.tsv);;All files (*)</source>
        <translation>Kataloge (*.txt *.tsv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="141"/>
        <location filename="../app/form1.cpp" line="326"/>
        <location filename="../app/form1.cpp" line="341"/>
        <source>Cannot read the catalogue %1: %2.</source>
        <translation>Der Katalog %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="403"/>
        <source>Game Name</source>
        <translation>Spielname</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="405"/>
        <source>Creator</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="407"/>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="409"/>
        <source>Known Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="411"/>
        <source>How to fix it</source>
        <translation>Abhilfe</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="413"/>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="415"/>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="427"/>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="449"/>
        <source>First record</source>
        <translation>Erster Datensatz</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="450"/>
        <source>Previous record</source>
        <translation>Vorheriger Datensatz</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="451"/>
        <source>Next record</source>
        <translation>Nächster Datensatz</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="452"/>
        <source>Last record</source>
        <translation>Letzter Datensatz</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="457"/>
        <source>Search text</source>
        <translation>Suchtext</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="458"/>
        <source>Games</source>
        <translation>Spiele</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="267"/>
        <source>The name of %1 is not valid text in this system&apos;s encoding, so it cannot be opened from here. Rename the file, or give it on the command line.</source>
        <translation>Der Name von %1 ist in der Zeichenkodierung dieses Systems kein gültiger Text und kann deshalb hier nicht geöffnet werden. Benennen Sie die Datei um oder geben Sie sie auf der Befehlszeile an.</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="587"/>
        <source>Not enough memory to search the names.</source>
        <translation>Nicht genug Speicher, um die Namen zu durchsuchen.</translation>
    </message>
    <message>
        <location filename="../app/form1.cpp" line="142"/>
        <source>No catalogue: %1: %2</source>
        <translation>Kein Katalog: %1: %2</translation>
    </message>
</context>
<context>
    <name>Form2</name>
    <message>
        <location filename="../search/form2.cpp" line="19"/>
        <source>Your Search Results</source>
        <translation>Ihre Suchergebnisse</translation>
    </message>
    <message>
        <location filename="../search/form2.cpp" line="28"/>
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
</context>
<context>
    <name>YearChart</name>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="14"/>
        <source>Records per year</source>
        <translation>Datensätze je Jahr</translation>
    </message>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="15"/>
        <source>Click a bar, or drag over several, for the records of those years; the arrow keys move, Shift with them widens</source>
        <translation>Klick auf einen Balken, oder über mehrere gezogen, zeigt die Datensätze dieser Jahre; die Pfeiltasten gehen weiter, mit Umschalt wird der Bereich breiter</translation>
    </message>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="62"/>
        <location filename="../findwindow/yearchart.cpp" line="197"/>
        <source>No readable dates</source>
        <translation>Keine lesbaren Daten</translation>
    </message>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="128"/>
        <source>%1 without a readable date</source>
        <translation>%1 ohne lesbares Datum</translation>
    </message>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="203"/>
        <source>%1 to %2: %3 records of sure dates, %4 without a readable date</source>
        <translation>%1 bis %2: %3 Datensätze mit sicherem Datum, %4 ohne lesbares Datum</translation>
    </message>
    <message>
        <location filename="../findwindow/yearchart.cpp" line="211"/>
        <source>%1: %2 records, %3 more may be</source>
        <translation>%1: %2 Datensätze, %3 weitere vielleicht</translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <location filename="../about/frmabout.cpp" line="14"/>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <location filename="../about/frmabout.cpp" line="38"/>
        <source>Credits</source>
        <translation>Mitwirkende</translation>
    </message>
</context>
<context>
    <name>quarnel</name>
    <message>
        <location filename="../widgets/look.cpp" line="123"/>
        <source>Game Name</source>
        <translation>Spielname</translation>
    </message>
    <message>
        <location filename="../widgets/look.cpp" line="125"/>
        <source>Creator</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <location filename="../widgets/look.cpp" line="127"/>
        <source>Known Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <location filename="../widgets/look.cpp" line="129"/>
        <source>How to fix it</source>
        <translation>Abhilfe</translation>
    </message>
    <message>
        <location filename="../widgets/look.cpp" line="131"/>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <location filename="../widgets/look.cpp" line="133"/>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
</context>
<context>
    <name>quarnel::FindSession</name>
    <message>
        <location filename="../engine/findsession.cpp" line="815"/>
        <source>not enough memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
</context>
<context>
    <name>quarnel::LoadResult</name>
    <message>
        <location filename="../catalogue/reader.cpp" line="41"/>
        <source>No such file or directory</source>
        <translation>Datei oder Verzeichnis nicht gefunden</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="42"/>
        <source>Permission denied</source>
        <translation>Keine Berechtigung</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="43"/>
        <source>Operation not permitted</source>
        <translation>Vorgang nicht zulässig</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="44"/>
        <source>Not a directory</source>
        <translation>Ist kein Verzeichnis</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="45"/>
        <source>Too many levels of symbolic links</source>
        <translation>Zu viele Ebenen aus symbolischen Verknüpfungen</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="46"/>
        <source>File name too long</source>
        <translation>Dateiname zu lang</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="47"/>
        <source>Input/output error</source>
        <translation>Eingabe-/Ausgabefehler</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="48"/>
        <source>Cannot allocate memory</source>
        <translation>Nicht genügend Hauptspeicher verfügbar</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="49"/>
        <source>Too many open files</source>
        <translation>Zu viele offene Dateien</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="50"/>
        <source>Resource temporarily unavailable</source>
        <translation>Die Ressource ist zur Zeit nicht verfügbar</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="54"/>
        <location filename="../catalogue/streamread.cpp" line="64"/>
        <source>not enough memory to read it</source>
        <translation>nicht genug Speicher, um ihn zu lesen</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="56"/>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="464"/>
        <source>is a folder, not a file</source>
        <translation>ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="482"/>
        <source>it is mostly empty space (a sparse file), not a catalogue</source>
        <translation>er besteht fast nur aus Leerraum (eine Sparse-Datei) und ist kein Katalog</translation>
    </message>
    <message>
        <location filename="../catalogue/reader.cpp" line="762"/>
        <source>the program&apos;s own folder is unknown</source>
        <translation>der Ordner des Programms ist unbekannt</translation>
    </message>
</context>
<context>
    <name>quarnel::Query</name>
    <message>
        <location filename="../engine/query.cpp" line="57"/>
        <source>“%1” is not a date: write a year (1995, 1995?), 21.02.2001, 2001-02-21 or 1990..1995</source>
        <translation>„%1“ ist kein Datum: Schreiben Sie ein Jahr (1995, 1995?), 21.02.2001, 2001-02-21 oder 1990..1995</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="79"/>
        <source>The dates “%1” end before they start: write the earlier one first</source>
        <translation>Der Zeitraum „%1“ endet, bevor er beginnt: Schreiben Sie das frühere Datum zuerst</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="119"/>
        <source>“%1” begins with the option item “%2”, which a query cannot set: leave it out</source>
        <translation>„%1“ beginnt mit der Option „%2“, die eine Abfrage nicht setzen kann: Lassen Sie sie weg</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="127"/>
        <source>“%1” is no regular expression that can be read: %2 (at character %3)</source>
        <translation>„%1“ ist kein lesbarer regulärer Ausdruck: %2 (bei Zeichen %3)</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="303"/>
        <source>“%1” is no kind of change: write changed:added, changed:changed, changed:removed or changed: alone</source>
        <translation>„%1“ ist keine Art von Änderung: schreiben Sie geändert:neu, geändert:geändert, geändert:entfernt oder geändert: allein</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="319"/>
        <source>“%1” is no field: use name, creator, problem, fix, sound or date</source>
        <translation>„%1“ ist kein Feld: Verwenden Sie spielname, hersteller, problem, abhilfe, ton oder datum</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="337"/>
        <source>The quote opened at “%1” is not closed</source>
        <translation>Das bei „%1“ geöffnete Anführungszeichen wird nicht geschlossen</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="364"/>
        <source>The regular expression opened at “%1” is not closed</source>
        <translation>Der bei „%1“ begonnene reguläre Ausdruck ist nicht geschlossen</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="418"/>
        <source>A parenthesis closes that was never opened</source>
        <translation>Eine Klammer wird geschlossen, die nie geöffnet wurde</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="425"/>
        <source>OR with nothing before it</source>
        <translation>OR ohne etwas davor</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="436"/>
        <source>A parenthesis is not closed</source>
        <translation>Eine Klammer ist nicht geschlossen</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="447"/>
        <source>Parentheses nest more than %1 deep</source>
        <translation>Klammern sind mehr als %1 tief verschachtelt</translation>
    </message>
    <message>
        <location filename="../engine/query.cpp" line="473"/>
        <source>OR with nothing after it</source>
        <translation>OR ohne etwas danach</translation>
    </message>
    <message>
        <location filename="../engine/fieldfilter.cpp" line="447"/>
        <source>The regular expression “%1” takes too long on record %2: write it more simply</source>
        <translation>Der reguläre Ausdruck „%1“ braucht bei Datensatz %2 zu lange: bitte einfacher schreiben</translation>
    </message>
    <message>
        <location filename="../engine/fieldfilter.cpp" line="450"/>
        <source>The pattern “%1” takes too long on record %2: write it with fewer stars</source>
        <translation>Das Muster „%1“ braucht zu lange bei Datensatz %2: Schreiben Sie es mit weniger Sternen</translation>
    </message>
</context>
<context>
    <name>quarnel::SaveFound</name>
    <message>
        <location filename="../engine/savefound.cpp" line="149"/>
        <source>it is the catalogue the records were found in</source>
        <translation>es ist der Katalog, in dem die Datensätze gefunden wurden</translation>
    </message>
    <message>
        <location filename="../engine/savefound.cpp" line="152"/>
        <source>it is not a regular file (a named pipe, a device or a socket), and is not replaced</source>
        <translation>es ist keine gewöhnliche Datei (eine benannte Pipe, ein Gerät oder ein Socket) und wird nicht ersetzt</translation>
    </message>
</context>
</TS>
