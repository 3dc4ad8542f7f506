#pragma once

#include "CardClient.h"

namespace plat {
// The real card client: a PKCS#11 module (setting CardModulePath) through libp11, the
// certificate checked with OpenSSL against the CA folder (CardCaFolder), signatures as
// CMS SignedData. The business number comes from the subject attribute CardSubjectAttribute.
CardClient &pkcs11CardClient();
} // namespace plat
