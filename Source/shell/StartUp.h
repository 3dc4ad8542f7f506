#pragma once

#include <QString>

// The program body's start-up: the proxy written to Upload.Ini, the data modules, the hidden
// work folder, the global settings and the message catalogue, in this order.

// The proxy found for "zel" written to Upload.Ini section SSL and read back into ProxyIP and
// ProxyPort. False (after a message) when the grandparent folder cannot be used.
bool LoadProxySettings();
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
