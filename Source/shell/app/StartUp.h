#pragma once

#include <QString>

#include <memory>

namespace plat {
class RunLock;
}

// The program body's start-up: the proxy written to Upload.Ini, the data modules, the hidden
// work folder, the global settings and the message catalogue, in this order.

// The proxy found for "zel" written to Upload.Ini section SSL and read back into ProxyIP and
// ProxyPort. False (after a message) when the grandparent folder cannot be used.
bool LoadProxySettings();
// The hidden work folder (the parent's Temp/, emptied and made again) and the upkeep of the
// folders that hold filing data: the program folder's Temp/, the parent's Temp/ and Log/ and
// the upload root with its Report/, PDF/ and ErrLst/ trees are made owner-only (folders 0700,
// files 0600). When no other instance runs, the work files that a run which ended left there
// are removed first: work copies and what the upload made of them, receipt work files and the
// temporaries of safe writes; nothing else. The parent's Temp/ is emptied only then too, as
// another instance may be using it. Sets TempDir. The returned lock marks this run's work
// files (see WorkFolders.h) and is held until the program ends.
std::unique_ptr<plat::RunLock> PrepareWorkFolders();
// Whether a name in the program folder's Temp/ is one of the program's work files: a work
// copy ("ZELK" or "K01" and a number), what the upload made of it (".k01", ".arc", the pieces
// ".arc.1" and on, ".b64", ".sb") or a safe write's temporary.
bool IsStaleWorkFileName(const QString &name);

// Folders, catalogue from k01.dat (written back when the program is newer), version texts,
// update address, log folder.
void InitSystemGlobals();

// The base address of the filing-season host or of the service host, chosen by date (ROC
// texts compared; both ends of the period belong to it), and the update address built on it.
QString ServerBaseUrlFor(const QString &rocToday);
QString UpdateUrlFor(const QString &rocToday);

extern QString ProxyIP;
extern QString ProxyPort;
extern QString ServerBaseUrl;
extern QString UpdateUrl;
