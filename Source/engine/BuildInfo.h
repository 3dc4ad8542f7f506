#pragma once

#include <QString>

// Texts of the build that the program shows: its title, the support contacts and the tax
// authority's web site. Each is a setting, so an installation can put in its own.
QString ProgramTitle();
QString SupportTelephone();
QString SupportFax();
QString SupportEmail();
QString AuthorityWebAddress(); // "https://host", no trailing "/"
QString AuthorityTollFree();
