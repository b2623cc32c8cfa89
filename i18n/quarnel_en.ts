<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- English needs only the plural forms: every other text is its own English source. -->
<context>
    <name>FindWindow</name>
    <message numerus="yes">
        <source>%1 of at least %Ln records, reading…</source>
        <translation>
            <numerusform>%1 of at least %Ln record, reading…</numerusform>
            <numerusform>%1 of at least %Ln records, reading…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln records</source>
        <translation>
            <numerusform>%1 of %Ln record</numerusform>
            <numerusform>%1 of %Ln records</numerusform>
        </translation>
    </message>
</context>
</TS>
