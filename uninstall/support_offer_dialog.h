// The support offer shown before anything is removed: the product's support
// link instead of the removal. Closing the window declines it.
#pragma once

namespace tess {

enum class SupportOfferAnswer { kAccepted, kDeclined };

SupportOfferAnswer ShowSupportOffer();

}  // namespace tess
