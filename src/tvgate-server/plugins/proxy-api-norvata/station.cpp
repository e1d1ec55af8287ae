#include "station.h"

#include "kit/contract.h"

namespace tvgate::plug::norvata {
namespace {

/// $1 company, $2 service, $3 station numbers or NULL. A station without a pump that sells to this service is left out.
constexpr auto kStationList = R"(
    WITH c AS (
        SELECT * FROM get_company_childs($1)
    ), sl AS (
        SELECT s.uid, s.id_shop, s.timefix, s.pos_lat, s.pos_lon,
               COALESCE(s.title, 'АЗС N' || s.num_num::text) as title,
               COALESCE(s.addr, s.country || ',' || s.city || ',' || s.street || ',' || s.zip, '') as addr,
               COALESCE(c._enabled, true) as enabl,
               COALESCE(l0.active, true) AND COALESCE(l1.active, false) as tvon_enabl
          FROM c
          JOIN stations s ON s.company_uid = c._uid
          LEFT JOIN station_links l0 ON l0.station_uid = s.uid AND l0.id_tvon IS NULL AND l0.parent_uid IS NULL
          LEFT JOIN station_links l1 ON l1.parent_uid = l0.uid AND l1.station_uid = s.uid AND l1.id_tvon = $2
         WHERE s.deleted IS NOT TRUE AND ($3::integer[] IS NULL OR s.id_shop = ANY ($3))
    ), pumps AS (
        SELECT sl.uid, cf.trk,
               json_build_object('PostPay', bool_or(cf.is_postpay IS TRUE),
                                 'Fuels', json_agg(m.prodmap ORDER BY m.prodmap),
                                 'Enabled', bool_and(cf.temp_blocked IS NOT TRUE)) as jtrk
          FROM sl
          JOIN station_config cf ON cf.station_uid = sl.uid AND cf.deleted IS NOT TRUE AND cf.hidden IS NOT TRUE
          JOIN products p ON p.uid = cf.prod_uid AND p.deleted IS NOT TRUE AND p.enabled IS NOT FALSE
          JOIN c ON c._uid = p.company_uid
          JOIN prodmaps m ON m.prod_uid = p.uid AND m.id_tvon = $2
         GROUP BY sl.uid, cf.trk
    )
    SELECT json_agg(json_build_object(
               'Id', sl.id_shop::text, 'Enable', sl.enabl, 'Name', sl.title, 'Address', sl.addr,
               'Location', json_build_object('Lat', sl.pos_lat, 'Lon', sl.pos_lon),
               'PostPay', false, 'PayEnable', sl.tvon_enabl, 'Columns', cfl.cfg,
               'DateGet', to_char(sl.timefix, 'dd.mm.yyyy hh24:mi:ss')) ORDER BY sl.id_shop) as cfg
      FROM sl
      JOIN (SELECT uid, json_object_agg(trk, jtrk) as cfg FROM pumps GROUP BY uid) cfl ON cfl.uid = sl.uid)";

}  // namespace

station::station(kit::PluginRoot& root) : StationDirectory(root, "/station") {
    map("GET|POST", "", &station::get_station);
    map("GET|POST", "/fwd_request", &station::get_forward_station);
    map("GET|POST", "/cb_request", &station::get_callback_station);
}

void station::get_station() {
    serve("/station", [](kit::Exchange& call) {
        call.log.info("Принят запрос на получение конфигупаций АЗС");
        const auto contract = kit::contract_of_key(call, call.parameter("apikey"));
        call.answer_json(200,
                         kit::select_json(call, kit::company_stations(kStationList, contract, station_filter(call))));
    });
}

}  // namespace tvgate::plug::norvata
