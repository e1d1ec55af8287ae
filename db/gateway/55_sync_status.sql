-- The central sync: whether a node's import may run, and how its last run ended.

CREATE TABLE sync_status (
    rootpath text,
    kind     text,                -- "stations", "prices" or "products"
    started  timestamp NOT NULL,  -- UTC; it is also the run's sync date
    finished timestamp,
    status   integer,             -- NULL while it runs; then 0 failed, 1 succeeded, 2 unclear
    PRIMARY KEY (rootpath, kind)
);

-- "ready" is given to one caller only, and makes the node "busy" until set_syncstatus, or for half an hour if the run
-- dies. The interval counts from the start of the last run, unless that run failed.
CREATE FUNCTION get_syncdata(node_root text, table_word text, interval_seconds integer) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    last_run sync_status;
    moment timestamp;
    free_at timestamp;
    verdict text := 'ready';
BEGIN
    INSERT INTO sync_status (rootpath, kind, started, status) VALUES (node_root, table_word, 'epoch', 0)
    ON CONFLICT DO NOTHING;
    SELECT * INTO last_run FROM sync_status WHERE rootpath = node_root AND kind = table_word FOR UPDATE;
    moment := clock_timestamp() AT TIME ZONE 'UTC';
    free_at := CASE WHEN last_run.status IS NULL THEN last_run.started + interval '30 minutes'
                    WHEN last_run.status <> 0 THEN last_run.started + make_interval(secs => interval_seconds) END;
    IF free_at > moment THEN
        verdict := CASE WHEN last_run.status IS NULL THEN 'busy' ELSE 'wait' END;
    ELSE
        UPDATE sync_status SET started = moment, finished = NULL, status = NULL
         WHERE rootpath = node_root AND kind = table_word;
    END IF;
    RETURN json_build_object('root', node_root, 'table', table_word, 'status', verdict,
                             'time', to_char(moment, 'YYYY-MM-DD HH24:MI:SS.US'),
                             'next', greatest(ceil(extract(epoch FROM free_at - moment)), 0));
END $$;

-- A run that has outlived its "busy" does not release the run that took its place.
CREATE FUNCTION set_syncstatus(outcome json) RETURNS void LANGUAGE sql AS $$
    UPDATE sync_status SET status = (outcome->>'status')::integer, finished = clock_timestamp() AT TIME ZONE 'UTC'
     WHERE rootpath = outcome->>'root' AND kind = outcome->>'table' AND started = (outcome->>'time')::timestamp
$$;
