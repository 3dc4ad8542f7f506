#pragma once

#include <QString>

class TempTree;

// Texts that the verify road hands its windows, made by the road's own code on small K01 files
// written into the tree: the records are loaded into dmAllPages as the road loads them.

// The content error list of a file whose capital rows disagree and whose investor's personal
// ID fails its check, as the error list window shows it.
QString RoadContentErrorList(const TempTree &tree);

// The format check's report on a file with an investor's name longer than its field and an
// investor's line that lacks its last field, as the message list window gets it.
QString RoadFormatReport(const TempTree &tree);
