#pragma once

#include <QString>

// What a rewrite of a work copy may take for granted about its text.
enum class TWorkCopyText
{
    Unchecked, // validated as UTF-8 line by line
    KnownUtf8, // the whole file was validated as UTF-8 just before (by the format check)
};

// Prepares the work copy of a K01 file for loading: every line (UTF-8, a byte-order mark
// skipped; lines end at CR LF, LF or CR) gets a "|" after its twelfth character, or at its
// end when it has twelve or fewer, and the file is written back as UTF-8 without byte-order
// mark, every line ended by CR LF. Raises EEncodingError on text that is not UTF-8 and
// Exception when the file cannot be read or written; the file is unchanged then. The work
// copy is the program's own temporary, so the new file is put in place atomically but not
// flushed to disk.
void InsertKeySeparator(const QString &FileName, TWorkCopyText text = TWorkCopyText::Unchecked);

// Copies source into the new work copy target (a file of the program's work folder that
// holds filing data). The copy is created exclusively, never through a link or over another
// file, and owner-only (0600); an empty file of one's own in its place (the name that
// NewTempFileName reserved) is given up for it first. Raises Exception when either file
// cannot be used; a copy that was begun is removed again then.
void CopyToWorkCopy(const QString &source, const QString &target);

// A second work copy of the work copy source, made as CopyToWorkCopy makes one, for a source
// that is only read until InsertKeySeparator replaces it: where the file system allows, a
// second name of the same file (which the replacement leaves holding the old bytes), else a
// copy.
void ShareWorkCopy(const QString &source, const QString &target);
