#pragma once

#include "common/json.h"
#include "common/log.h"

/// The console's order forms as the database's records. Both refuse a missing member with 500.
namespace tvgate::plug::dashboard {

common::Json update_record(const common::Json& form);

/// Derives the volume from the sum or the sum from the volume, and refuses with 400 when the two do not agree.
common::Json create_record(const common::Json& form, const common::log::Channel& log);

}  // namespace tvgate::plug::dashboard
