<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CountsPane</name>
    <message numerus="yes">
        <location filename="../findwindow/countspane.cpp" line="114"/>
        <source>%n value(s) among %1 records</source>
        <translation>
            <numerusform>%n value among %1 records</numerusform>
            <numerusform>%n values among %1 records</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FindWindow</name>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="394"/>
        <source>Find in %1 (%Ln records)</source>
        <translation>
            <numerusform>Find in %1 (%Ln record)</numerusform>
            <numerusform>Find in %1 (%Ln records)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="682"/>
        <source>Saved %Ln records as %1.</source>
        <translation>
            <numerusform>Saved %Ln record as %1.</numerusform>
            <numerusform>Saved %Ln records as %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="836"/>
        <source>%1 of at least %Ln records, reading…</source>
        <translation>
            <numerusform>%1 of at least %Ln record, reading…</numerusform>
            <numerusform>%1 of at least %Ln records, reading…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="838"/>
        <source>, and %Ln removed</source>
        <translation>
            <numerusform>, and %Ln removed</numerusform>
            <numerusform>, and %Ln removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../findwindow/findwindow.cpp" line="835"/>
        <source>%1 of %Ln records</source>
        <translation>
            <numerusform>%1 of %Ln record</numerusform>
            <numerusform>%1 of %Ln records</numerusform>
        </translation>
    </message>
</context>
</TS>
