-- Partners that log in. Neither a password nor a token is stored: only their hashes are.

CREATE TABLE partner_users (
    login         text PRIMARY KEY,
    contract_uid  uuid NOT NULL REFERENCES contracts,
    password_hash text NOT NULL,
    enabled       boolean NOT NULL DEFAULT true
);

CREATE TABLE partner_tokens (
    token_hash bytea PRIMARY KEY,
    login      text NOT NULL REFERENCES partner_users ON DELETE CASCADE,
    issued_at  timestamptz NOT NULL DEFAULT now()
);

-- A login is good only for the service of its own contract.
CREATE FUNCTION auth_token(user_login text, password text, api_name text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    token text := tvon.new_token();
BEGIN
    IF NOT tvon.password_matches(password, (SELECT u.password_hash
                                              FROM partner_users u
                                              JOIN contracts c ON c.uid = u.contract_uid
                                              JOIN tvon_types t ON t.id = c.id_tvon
                                             WHERE u.login = user_login AND t.api = upper(api_name))) THEN
        RETURN '{}';
    END IF;
    INSERT INTO partner_tokens (token_hash, login) VALUES (digest(token, 'sha256'), user_login);
    RETURN json_build_object('token', token);
END $$;

-- The token record. Its flags are the numbers 0 and 1.
CREATE FUNCTION auth_token_login(token text) RETURNS json LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN COALESCE(
        (SELECT json_build_object(
                    'apikey', c.apikey, 'company_uid', c.company_uid, 'id_tvon', c.id_tvon::text,
                    'apiname', t.api, 'contractId', c.uid,
                    'user_enabled', u.enabled::integer, 'api_enabled', t.enabled::integer, 'enabled', c.enabled::integer)
           FROM partner_tokens issued
           JOIN partner_users u USING (login)
           JOIN contracts c ON c.uid = u.contract_uid
           JOIN tvon_types t ON t.id = c.id_tvon
          WHERE issued.token_hash = digest(token, 'sha256')),
        json_build_object('err', 401));
END $$;
