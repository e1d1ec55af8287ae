-- The reference schema of the gateway database. The files are applied in the order of their names.
-- What the gateway calls is in the schema "public"; "tvon" holds the stations' updates and the schema's own helpers.

CREATE EXTENSION IF NOT EXISTS pgcrypto;
CREATE SCHEMA tvon;

-- The plug-ins that the server loads: "lib" || plugin || ".so", mounted at path, or at "/api/_" || lower(api).
CREATE TABLE _plugins (
    api     text,
    plugin  text,
    path    text,
    enabled boolean DEFAULT true,
    descr   text
);

-- Values come from partners and stations as texts of any kind. These casts give NULL where a plain cast would fail.

CREATE FUNCTION tvon.to_uuid(value text) RETURNS uuid LANGUAGE sql IMMUTABLE
RETURN CASE WHEN translate(lower(value), '123456789abcdef', '000000000000000') = '00000000-0000-0000-0000-000000000000'
            THEN value::uuid END;

-- The number that a text begins with, as the gateway itself reads it.
CREATE FUNCTION tvon.to_number(value text) RETURNS numeric LANGUAGE sql IMMUTABLE
RETURN substring(left(value, 64) FROM '^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d\d?)?)(?![\d.eE])')::numeric;

CREATE FUNCTION tvon.to_integer(value text) RETURNS integer LANGUAGE sql IMMUTABLE
RETURN substring(value FROM '^\s*([-+]?\d{1,9})\s*$')::integer;

-- A time without a zone is UTC.
CREATE FUNCTION tvon.to_time(value text) RETURNS timestamptz LANGUAGE plpgsql STABLE STRICT SET timezone = 'UTC' AS $$
BEGIN
    RETURN CASE WHEN value ~ '^\d{4}-\d\d-\d\d' THEN value::timestamptz END;
EXCEPTION WHEN data_exception THEN
    RETURN NULL;
END $$;

CREATE FUNCTION tvon.time_text(value timestamptz) RETURNS text LANGUAGE sql STABLE
RETURN to_char(value AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');

-- How a function says no.
CREATE FUNCTION tvon.refusal(status integer, message text) RETURNS json LANGUAGE sql STABLE
RETURN json_build_object('err', 1, 'errmsg', message, '_code', status);

CREATE FUNCTION tvon.new_token() RETURNS text LANGUAGE sql
RETURN encode(gen_random_bytes(24), 'hex');

-- Salted. bcrypt reads only 72 bytes, so it gets the password's digest.
CREATE FUNCTION tvon.password_hash(password text, salt text DEFAULT gen_salt('bf', 8)) RETURNS text LANGUAGE sql STRICT
RETURN crypt(encode(digest(password, 'sha256'), 'base64'), salt);

-- False without a hash, and just as slow then: the time does not tell whether a user exists.
CREATE FUNCTION tvon.password_matches(password text, hash text) RETURNS boolean LANGUAGE sql
RETURN COALESCE(tvon.password_hash(password, COALESCE(hash, gen_salt('bf', 8))) = hash, false);
