#pragma once

#include <string>
#include <string_view>

#include "errors.h"
#include "kit/ApiConfig.h"

/// The steps that the three data handlers share, in the order in which they run.
namespace tvgate::plug::nvrx {

using kit::ApiConfig;
using kit::Exchange;

/// The base of the data handlers' sub-applications.
class DataApplication : public kit::SubApplication {
public:
    using SubApplication::SubApplication;

protected:
    /// Runs `steps(call)`. A failure is logged, and answered with its error body.
    template <typename Steps>
    void serve_data(std::string_view log_sub_path, Steps steps) {
        serve<Failure>(log_sub_path, steps, [](Exchange& call, const Failure& failure) {
            call.log.error("{}", failure.what());
            call.answer_json(failure.response_code(), failure.body());
        });
    }
};

/// What every data request brings.
struct DataRequest {
    std::string token;
    Json body;
    std::string shop;  ///< The customer's id of the station.

    /// Refuses a request without a token, or without JSON.
    static DataRequest read(const Exchange& call);
    /// Logs the body, and refuses with `code` unless it names a station.
    void require_shop(const Exchange& call, Code code) const;

    [[nodiscard]] std::string text(std::string_view member) const { return common::_js::_json_str_value(body, member); }
};

/// How the station that the request names is looked up with the key: as one of its stations, with that station's
/// whole configuration; or, for the central database, by the key's own rules, the request's station being one of the
/// key's or not.
enum class Stations { Requested, AsKey };

/// Checks the token, and fetches the configuration of its API key.
ApiConfig authorise(Exchange& call, const DataRequest& request, Stations stations = Stations::Requested);

/// The system id of a station. Refuses with 404 unless the station is the key's.
std::string require_own_station(const ApiConfig& config, const std::string& shop);
/// The block of a station of the key. Refuses with 404.
const Json& station_block(const ApiConfig& config, const std::string& shop);

/// Whether a type may become part of a file's path or of a URL. Sub-folders are allowed.
bool is_safe_type(std::string_view type);

/// Without trailing slashes. Both refuse with 404 when the server has no profiles folder.
std::string profiles_folder(const Exchange& call);
std::string template_folder(const Exchange& call, const ApiConfig& config);

/// The path of the template that the key's `parameter` names. Refuses with 404 and `if_unset`.
std::string configured_template(const Exchange& call, const ApiConfig& config, std::string_view parameter,
                                std::string_view if_unset);

}  // namespace tvgate::plug::nvrx
