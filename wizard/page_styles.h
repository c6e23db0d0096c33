// The layout style the product gives each page.
#pragma once

#include "format/config_record.h"
#include "payload/installer_config.h"
#include "wizard/page_dialog.h"

namespace tess {

inline PageLayout LayoutOf(tformat::PageStyleIndex page) {
  return LayoutOfStyle(Config().PageStyles[size_t(page)]);
}

}  // namespace tess
