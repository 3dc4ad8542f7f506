#pragma once

#include "CardClient.h"

#include <QString>
#include <QStringList>

// The program's routines for the certificate card: check the card and read the business
// number of its certificate, sign a text, and turn the last status into a message. The card
// itself is reached through plat::cardClient(). UI thread only.
//
// The PIN prompt loop CertSignWithPinPrompt and the PIN dialog TfmInputPIN live in the
// engine's window library (TfmInputPIN.h).

// The PIN with which a signature last succeeded in this run; empty at start and after a
// signature with it failed. Never written to a file, a log or a trace, and overwritten when
// dropped and at exit (ForgetEnteredPin).
extern QString EnteredPin;
// Status of the last card operation; 0 = success.
extern qint32 CertLastStatus;
// Set when the PIN dialog was left with Cancel.
extern bool PinEntryCancelled;
// Texts of status codes: hexadecimal code, "=", Chinese text, "|", English text.
extern QStringList CertErrorTexts;

// The client objects; each create raises Exception when the client cannot be used.
void CertCreateSignedData();
void CertCreateAuthUser();
void CertCreateUtility();
void CertCreateCertTool();
void CertReleaseSignedData();
void CertReleaseAuthUser();
void CertReleaseUtility();
void CertReleaseCertTool();

// Checks the card and its certificate; the outcome is in CertLastStatus. Keeps the card and
// certificate objects for CertGetInfo until CertReleaseAll.
void CertCheckCard();
// The business number of the card's certificate, only after a CertCheckCard whose status was
// 0; empty otherwise.
QString CertGetInfo();
void CertReleaseAll();
// Signs once with the PIN; the signed text only when the status is 0, else empty.
QString CertSignData(const QString &text, const QString &pin);
// CertLastStatus in upper-case hexadecimal ("8010006E" for a negative status).
QString CertLastErrorCode();
// The message for CertLastStatus (language 0 Chinese, other English); empty for status 0.
QString CertLastErrorMessage(int language);

// Puts the unit's state back as at start (end of the run, tests).
void CertResetState();
// EnteredPin takes the PIN; the one it held is overwritten first.
void KeepEnteredPin(const QString &pin);
// Overwrites EnteredPin's characters (when no other text shares them) and empties it; done
// whenever the PIN is dropped and when the process ends.
void ForgetEnteredPin();
