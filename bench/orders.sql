-- pgbench: the stored-function calls of one Norvata order, from its intake to its completion.
SELECT get_station_opts(:apikey, :station);
SELECT order_create(:record::jsonb || jsonb_build_object('orderid', :run || substr(gen_random_uuid()::text, 9)), :record)->>'id' AS id \gset
SELECT json_agg(t._j) FROM (SELECT order_data(:id) AS _j) t WHERE t._j IS NOT NULL;
SELECT json_agg(t._j) FROM (SELECT order_update(jsonb_build_object('id', :id::text, 'StationStatus', 'Created', 'trannum', '1'), NULL) AS _j) t WHERE t._j IS NOT NULL;
SELECT json_agg(t._j) FROM (SELECT order_data(:id) AS _j) t WHERE t._j IS NOT NULL;
SELECT get_apikey_opts(:apikey);
SELECT json_agg(t._j)->0 AS stored FROM (SELECT order_data(:id) AS _j) t WHERE t._j IS NOT NULL \gset
SELECT json_agg(t._j) FROM (SELECT order_update(:stored::jsonb || '{"StationStatus": "Completed", "vol": "10", "DateEnd": "2024-05-06"}', NULL) AS _j) t WHERE t._j IS NOT NULL;
