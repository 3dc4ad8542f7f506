#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

// The shared libraries beside the program against the shipped list, and the hand-off to the
// updater.

// Deletes the file when it exists (made writable first). True when it was deleted.
bool DeleteStrayFile(const QString &FileName);

// Every shared library (*.so, *.so.*) in Folder must be listed in ListFile under the same
// name (case-sensitive); a line "name|CRC" also demands the file's CRC-32 text. Libraries
// nobody lists are deleted. Any failure shows one error box with one line per failure and
// gives False. A list that cannot be read shows its error and gives False.
bool CheckInstalledDlls(const QString &Folder, const QString &ListFile);

// Whether the first argument after the program is exactly "TarvelSuccess" (the updater's
// restart).
bool IsTarvelRestart(const QStringList &arguments);

// The root element TAXTarvel of the document, created when the document has none.
QDomElement GetTAXTarvel(QDomDocument &doc);

// The hand-off document filled from the globals.
QDomDocument BuildTarvelDocument();

// Writes TempDir + "TAX.xml", copies the updater (LIB/Tarvel.exe beside the program's
// folder) to TarvelXML.exe beside the program and starts that copy, without waiting, with
// the document's path as its only argument. True when the updater was started; False after
// an error box that says why (updater missing, copy or start failed). A document that cannot
// be saved raises Exception.
bool StartTarvelCheck();

// Deletes the updater copy left beside the program by the previous start.
void DeleteTarvelCopy();
