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

-- A token ends when its user's password changes or the user is switched off, and stays ended when the user is
-- switched on again. It also ends with its login, deleted or renamed. The foreign key would see to a deletion, and
-- refuse a rename, but a replica's setting turns it off: these triggers are kept on there too. A rename ends the
-- tokens before the row changes, so that the key finds none left that names the old login.
CREATE FUNCTION tvon.end_partner_tokens() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM partner_tokens WHERE login = OLD.login;
    RETURN CASE TG_OP WHEN 'UPDATE' THEN NEW END;
END $$;

CREATE TRIGGER tokens_end AFTER UPDATE ON partner_users FOR EACH ROW
    WHEN (OLD.password_hash IS DISTINCT FROM NEW.password_hash OR NOT NEW.enabled OR OLD.login IS DISTINCT FROM NEW.login)
    EXECUTE FUNCTION tvon.end_partner_tokens();
CREATE TRIGGER tokens_end_with_login BEFORE UPDATE OF login ON partner_users FOR EACH ROW
    WHEN (OLD.login IS DISTINCT FROM NEW.login)
    EXECUTE FUNCTION tvon.end_partner_tokens();
CREATE TRIGGER tokens_end_with_user AFTER DELETE ON partner_users FOR EACH ROW
    EXECUTE FUNCTION tvon.end_partner_tokens();
ALTER TABLE partner_users ENABLE ALWAYS TRIGGER tokens_end, ENABLE ALWAYS TRIGGER tokens_end_with_login,
                          ENABLE ALWAYS TRIGGER tokens_end_with_user;

-- A login is good only for the service of its own contract, and only while its user is switched on: a switched-off
-- user is told that the password is wrong. The token is stored only after the user's row, as it was checked, has been
-- written again and so stays locked: a change of the password or the switch waits for the token and then ends it, or
-- comes first and fails the login. A write, not a lock, is what makes a change in a transaction that began before the
-- login fail with a serialization error, rather than miss the token that it cannot see.
CREATE FUNCTION auth_token(user_login text, password text, api_name text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    token text := tvon.new_token();
    stored text;
BEGIN
    SELECT u.password_hash INTO stored
      FROM partner_users u
      JOIN contracts c ON c.uid = u.contract_uid
      JOIN tvon_types t ON t.id = c.id_tvon
     WHERE u.login = user_login AND t.api = upper(api_name) AND u.enabled;
    IF NOT tvon.password_matches(password, stored) THEN
        RETURN '{}';
    END IF;
    UPDATE partner_users SET password_hash = stored WHERE login = user_login AND password_hash = stored AND enabled;
    IF NOT FOUND THEN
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
