#include "tvgate-server/sync/imports.h"

namespace tvgate::importing {
namespace {

/// A row for each dispenser line of each fuel station's last shift; one row for a station without lines.
/// Every join has a table on one side: the planner takes two sub-selects for a row each, and pairs all their rows.
constexpr auto kCentralStations = R"(
    WITH last_shifts AS (
        SELECT DISTINCT ON (s.id_shop) s.id_shop, s.num as shift, COALESCE(s.time_end, s.time_beg) as timefix
          FROM sj_shifts s JOIN sd_ident i ON i.id = s.id_shop
         WHERE s.num IS NOT NULL AND i.id_shop_type::numeric IN (1, 2)
           AND ($3::integer[] IS NULL OR i.num_proprietor = ANY ($3))
           AND ($4::integer[] IS NULL OR i.num_exploit = ANY ($4))
           AND ($5::integer[] IS NULL OR i.num_owner = ANY ($5))
           AND ($6::integer[] IS NULL OR i.id = ANY ($6))
         ORDER BY s.id_shop, s.num DESC
    ), lines AS (
        SELECT DISTINCT s.id_shop, s.timefix, m.trk, m.sch, m.prodcod, m.tanknum
          FROM last_shifts s
          LEFT JOIN pj_trksum m ON m.id_shop = s.id_shop AND m.shift = s.shift AND m.typ = 1 AND m.prodcod != 0
    )
    SELECT row_to_json(rr.*) as cf
      FROM (SELECT $1::text as rootpath,
                   to_timestamp($2, 'yyyy-mm-dd hh24:mi:ss.us')::timestamp without time zone as syncdate,
                   row_number() OVER (PARTITION BY a.id ORDER BY l.trk, l.sch, l.prodcod) as rn, a.id,
                   a.title || ' АЗС ' || COALESCE(NULLIF(a.doc_num, 0), NULLIF(a.num_num, 0), a.id)::text as title,
                   a.num_company as company, a.num_proprietor as proprietor, a.num_exploit as exploit,
                   a.num_owner as owner, a.num_num, a.doc_num, a.deleted, a.id_shop_type::text,
                   NULLIF(TRIM(a.doc_address, ' '), '')::text as doc_address,
                   NULLIF(TRIM(a.azs_country, ' '), '')::text as azs_country,
                   NULLIF(TRIM(a.azs_city, ' '), '')::text as azs_city,
                   NULLIF(TRIM(a.azs_zip, ' '), '')::text as azs_zip,
                   NULLIF(TRIM(a.azs_street, ' '), '')::text as azs_street,
                   NULLIF(TRIM(a.azs_addr, ' '), '')::text as azs_addr,
                   rc_addr.tvalue::text as link_addr, l.timefix, l.prodcod, l.trk, l.sch, l.tanknum
              FROM lines l
              JOIN sd_ident a ON a.id = l.id_shop
              LEFT JOIN uremote.sd_remote_conf rc_addr ON rc_addr.id_shop = a.id AND rc_addr.typ = 0) rr)";

constexpr auto kStageStation = R"(
    INSERT INTO temp_load_conf (rootpath, syncdate, rn, id, title, company, proprietor, exploit, owner, num_num, doc_num,
                                doc_address, deleted, id_shop_type, azs_country, azs_city, azs_zip, azs_street, azs_addr,
                                pos_lat, pos_lon, link_addr, prodcod, trk, sch, tanknum, timeget)
    SELECT j->>'rootpath', (j->>'syncdate')::timestamp, (j->>'rn')::integer, (j->>'id')::integer, j->>'title',
           (j->>'company')::integer, (j->>'proprietor')::integer, (j->>'exploit')::integer, (j->>'owner')::integer,
           (j->>'num_num')::integer, (j->>'doc_num')::integer,
           j->>'doc_address', (j->>'deleted')::boolean, (j->>'id_shop_type')::integer,
           j->>'azs_country', j->>'azs_city', j->>'azs_zip', j->>'azs_street', j->>'azs_addr',
           (j->>'pos_lat')::numeric, (j->>'pos_lon')::numeric, j->>'link_addr',
           (j->>'prodcod')::integer, (j->>'trk')::integer, (j->>'sch')::integer, (j->>'tanknum')::integer,
           (j->>'timefix')::timestamp
      FROM (SELECT $1::json as j) t)";

/// The price that holds now, for each station and each product of the directory.
constexpr auto kCentralPrices = R"(
    SELECT row_to_json(rr.*) as pr
      FROM (SELECT $1::text as rootpath,
                   to_timestamp($2, 'yyyy-mm-dd hh24:mi:ss.us')::timestamp without time zone as syncdate,
                   t.id_shop, t.prod as prodcod, t.price, t.settime as timeset, t.deleted
              FROM (SELECT p.id_shop, p.prod, p.price, p.settime, COALESCE(a.reserv, 5) as typ, a.deleted,
                           row_number() OVER (PARTITION BY p.id_shop, p.prod ORDER BY p.settime DESC) as rn
                      FROM pd_prodprices p JOIN sd_ident a ON a.id = p.id_shop
                     WHERE ($3::integer[] IS NULL OR a.num_proprietor = ANY ($3))
                       AND ($4::integer[] IS NULL OR a.num_exploit = ANY ($4))
                       AND ($5::integer[] IS NULL OR a.num_owner = ANY ($5))
                       AND ($6::integer[] IS NULL OR a.id = ANY ($6))
                       AND p.settime < now()) t
              JOIN pd_products d ON d.prodcod = t.prod
             WHERE t.rn = 1 AND t.typ = 5) rr)";

constexpr auto kStagePrice = R"(
    INSERT INTO temp_load_prices (rootpath, syncdate, id_shop, prodcod, price, timeset, timeget, deleted)
    SELECT j->>'rootpath', (j->>'syncdate')::timestamp, (j->>'id_shop')::integer, (j->>'prodcod')::integer,
           (j->>'price')::numeric, (j->>'timeset')::timestamp, (j->>'timeget')::timestamp, (j->>'deleted')::boolean
      FROM (SELECT $1::json as j) t)";

constexpr auto kCentralProducts = R"(
    SELECT row_to_json(rr.*) as pr
      FROM (SELECT $1::text as rootpath,
                   to_timestamp($2, 'yyyy-mm-dd hh24:mi:ss.us')::timestamp without time zone as syncdate,
                   prodcod, prodtyp, title, showing, num_modification, full_del
              FROM pd_products) rr)";

constexpr auto kStageProduct = R"(
    INSERT INTO temp_load_products (rootpath, syncdate, prodcod, prodtyp, title, min_dens, max_dens, showing, article,
                                    num_modification, full_del, timeget)
    SELECT j->>'rootpath', (j->>'syncdate')::timestamp, (j->>'prodcod')::integer, (j->>'prodtyp')::integer, j->>'title',
           (j->>'min_dens')::numeric, (j->>'max_dens')::numeric, (j->>'showing')::boolean, (j->>'article')::integer,
           (j->>'num_modification')::integer, (j->>'full_del')::boolean, (j->>'timeget')::timestamp
      FROM (SELECT $1::json as j) t)";

constexpr auto kStationCount = "               Кол-во АЗС : ";

}  // namespace

const Import kStations{
    .word = "stations",
    .interval_setting = "params.sync_conf_interval",
    .central_query = kCentralStations,
    .takes_filters = true,
    .staging_table = "temp_load_conf",
    .staging_insert = kStageStation,
    .procedure = "sync_global_conf",
    .texts = {.subject = "конфигураций АЗС",
              .requested = "конфигураций АЗС",
              .fetched = "конфигурации",
              .applied = "конфигураций",
              .count_label = kStationCount},
};

const Import kPrices{
    .word = "prices",
    .interval_setting = "params.sync_price_interval",
    .central_query = kCentralPrices,
    .takes_filters = true,
    .staging_table = "temp_load_prices",
    .staging_insert = kStagePrice,
    .procedure = "sync_global_prices",
    .texts = {.subject = "цен АЗС",
              .requested = "цен АЗС",
              .fetched = "цен",
              .applied = "цен АЗС",
              .count_label = kStationCount},
};

const Import kProducts{
    .word = "products",
    .interval_setting = "params.sync_prod_interval",
    .central_query = kCentralProducts,
    .takes_filters = false,
    .staging_table = "temp_load_products",
    .staging_insert = kStageProduct,
    .procedure = "sync_global_products",
    .texts = {.subject = "справочника н/продуктов",
              .requested = "справрчника н/продуктов",
              .fetched = "cправочника н/продуктов",  // The first letter is Latin.
              .applied = "справрчника н/продуктов",
              .count_label = "           Кол-во записей : "},
};

}  // namespace tvgate::importing
