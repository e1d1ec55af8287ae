#include "station_queries.h"

namespace tvgate::plug::petrix {
namespace {

/// $1 company, $2 service, $3 station or NULL for the list, $4 column or NULL, $5 with columns, $6 with products.
constexpr auto kStations = R"(
    WITH sl AS (
        SELECT s.uid, s.id_shop, s.pos_lat, s.pos_lon, c._title as brand,
               COALESCE(s.title, 'АЗС N' || s.num_num::text) as title,
               COALESCE(s.addr, s.country || ',' || s.city || ',' || s.street || ',' || s.zip, '') as addr,
               get_station_link_opts(s.uid, $2) as jopts
          FROM get_company_childs($1) c
          JOIN stations s ON s.company_uid = c._uid
         WHERE s.deleted IS NOT TRUE AND ($3::integer IS NULL OR s.id_shop = $3)
    ), pl AS (
        SELECT sl.uid, p.key as prodmap, p.value as entry, (p.value->>'prodId')::uuid as prod_uid
          FROM sl, json_each(get_station_products(sl.uid, $2)->'mapProducts') p
         WHERE $5 OR $6
    ), sold AS (
        SELECT pl.uid, pl.prodmap, cf.trk, cf.is_postpay, cf.temp_blocked
          FROM pl
          JOIN station_config cf ON cf.station_uid = pl.uid AND cf.prod_uid = pl.prod_uid AND cf.deleted IS NOT TRUE
         WHERE (pl.entry->>'Enable')::boolean IS NOT FALSE AND ($4::integer IS NULL OR cf.trk = $4)
    ), cpl AS (
        SELECT uid,
               jsonb_agg(jsonb_build_object(
                             'id', prodmap, 'name', COALESCE(entry->>'mapName', entry->>'prodName'),
                             'grade', entry->>'ctype', 'code', (entry->>'prodCode')::integer,
                             'price', round((entry->>'price')::numeric * 100))
                         - CASE WHEN $3::integer IS NULL THEN 'code' ELSE '' END ORDER BY prodmap) as prd
          FROM pl
         WHERE $3::integer IS NULL OR (uid, prodmap) IN (SELECT uid, prodmap FROM sold)
         GROUP BY uid
    ), pumps AS (
        SELECT sl.uid, sold.trk,
               jsonb_build_object(
                   'id', sold.trk::text, 'number', sold.trk::integer,
                   'status', CASE WHEN bool_or(sold.temp_blocked) THEN 'offline' ELSE 'ready' END,
                   'prepaid', bool_or((sl.jopts->>'postpay_only')::boolean IS NOT TRUE),
                   'postpaid', bool_or(COALESCE(sold.is_postpay, (sl.jopts->>'postpay')::boolean, false)),
                   'productIds', jsonb_agg(sold.prodmap ORDER BY sold.prodmap)) as jtrk
          FROM sl JOIN sold ON sold.uid = sl.uid
         GROUP BY sl.uid, sold.trk
    ), cfl AS (
        SELECT uid, jsonb_agg(jtrk ORDER BY trk) as cfg FROM pumps GROUP BY uid
    )
    SELECT json_agg(
               jsonb_build_object(
                   'id', sl.id_shop::text, 'brand', sl.brand, 'name', sl.title, 'address', sl.addr,
                   'lat', sl.pos_lat::numeric, 'lon', sl.pos_lon::numeric,
                   'offline', sl.jopts->>'host' IS NULL OR (sl.jopts->>'Enable')::boolean IS NOT TRUE,
                   'reference', sl.jopts->>'nodeapikey' IS NULL OR (sl.jopts->>'Enable')::boolean IS NOT TRUE,
                   'automatic', (sl.jopts->>'automat')::boolean IS TRUE,
                   'prepaid', (sl.jopts->>'postpay_only')::boolean IS NOT TRUE,
                   'postpaid', (sl.jopts->>'postpay')::boolean IS TRUE,
                   'insertThenPay', false)
               || CASE WHEN $5 THEN jsonb_build_object('columns', COALESCE(cfl.cfg, '[]')) ELSE '{}' END
               || CASE WHEN $6 THEN jsonb_build_object('products', COALESCE(cpl.prd, '[]')) ELSE '{}' END
               ORDER BY sl.id_shop) as cfg
      FROM sl
      LEFT JOIN cfl ON cfl.uid = sl.uid
      LEFT JOIN cpl ON cpl.uid = sl.uid)";

}  // namespace

data::Query station_list_query(const kit::Contract& contract, bool with_columns, bool with_products) {
    return kit::company_stations(kStations, contract, std::nullopt, std::nullopt, with_columns, with_products);
}

data::Query __get_station_conf_query(const kit::Contract& contract, int station, std::optional<int> column) {
    return kit::company_stations(kStations, contract, station, column, true, true);
}

}  // namespace tvgate::plug::petrix
