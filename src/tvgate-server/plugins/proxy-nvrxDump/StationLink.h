#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "kit/Station.h"
#include "kit/transfer.h"

namespace tvgate::plug::nvrx {

/// What a station is asked to run.
struct StationQuery {
    std::vector<std::string> lines;
    const Json& request;  ///< The customer's.
    std::string type{};   ///< Of a dump.
};

/// The way to a station's service.
class StationLink {
public:
    /// Refuses with 405 when the station is switched off or has no address.
    StationLink(const ApiConfig& config, const Json& station);

    /// Posts the query once: it may change data, so it is never repeated. `channel` is the sub-path for the debug log.
    [[nodiscard]] kit::Reply __forward_post_request(const Exchange& call, const char* channel, std::string_view path,
                                                    const StationQuery& query) const;

private:
    std::string url_;
    kit::StationKeys keys_;
    std::chrono::seconds timeout_;
};

/// Answers with the station's status and text as they came; with an error body in place of an empty text.
void relay(Exchange& call, kit::Reply reply);

}  // namespace tvgate::plug::nvrx
