#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "common/PGConnection_Params.h"
#include "common/exceptions.h"

/// A connection profile is a JSON file that says how to reach the central database. It is read afresh for every use.
namespace tvgate::data {

/// What a profile may leave out, and what it never holds.
struct ProfileDefaults {
    int conn_timeout = 10;  ///< Seconds.
    int pool_size = 1;
    int query_timeout = 0;  ///< Seconds; 0 is no limit.
};

enum class ProfileFault { Missing, Unreadable, NotJson, NoDatabaseName, NoUser };

/// The server's profiles folder, ready for "/" and a name. Refuses with 400 when none is set.
std::string profiles_folder(std::string_view setting);

/// For a caller that words the faults itself.
std::variant<common::db::PGConnection_Params, ProfileFault> load_profile(const std::string& path,
                                                                         const ProfileDefaults& defaults);

/// The usual status and text of a fault.
common::except::ExceptionHTTP profile_refusal(ProfileFault fault, const std::string& path);

/// Throws the usual refusal.
common::db::PGConnection_Params read_profile(const std::string& path, const ProfileDefaults& defaults = {});

}  // namespace tvgate::data
