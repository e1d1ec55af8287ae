-- The dump "prices": those set at a station from "start" to "end". It runs at a station and on the central database.
-- The gateway checks that "shop" is the customer's station, so a dump must keep to that one.
SELECT COALESCE(json_agg(page), '[]')
  FROM (SELECT p.prod AS prodcod, p.price, p.settime
          FROM pd_prodprices p, (SELECT '_JSON_QUERY_PARAMS_'::json AS asked) request
         WHERE p.id_shop = (asked->>'shop')::integer
           AND p.settime >= COALESCE(NULLIF(asked->>'start', ''), '-infinity')::timestamp
           AND p.settime <= COALESCE(NULLIF(asked->>'end', ''), 'infinity')::timestamp
         ORDER BY p.settime, p.prod
         LIMIT _JSON_QUERY_LIMIT_ OFFSET _JSON_QUERY_OFFSET_) page;
