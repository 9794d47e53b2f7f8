-- The lab's instruments, their gain records, the server's history of every change of a gain
-- record, and the two roles of the lab's users.

CREATE TABLE varnello.instruments (
    machine_id varchar(20) PRIMARY KEY,
    machine varchar(20)
);

-- One gain calibration of one amplifier: keyed by instrument, date-time to the millisecond
-- and amplifier, with the workbook it came from and who changed it last. Its instrument must
-- be listed in instruments: the history's triggers check that once per statement, where a
-- foreign key would check each record (bulk merges take half the time).
CREATE TABLE varnello.gain_records (
    machine_id varchar(20) NOT NULL,
    gain_time timestamp(3) without time zone NOT NULL,
    amplifier integer NOT NULL,
    gain_value double precision,
    source_file text,
    source_sheet integer,
    source_row integer,
    changed_by text NOT NULL DEFAULT session_user,
    changed_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    PRIMARY KEY (machine_id, gain_time, amplifier)
);

CREATE TABLE varnello.gain_history (
    id bigint GENERATED ALWAYS AS IDENTITY,  -- the order of the changes
    operation varchar(6) NOT NULL CHECK (operation IN ('INSERT', 'UPDATE', 'DELETE')),
    machine_id varchar(20) NOT NULL,
    gain_time timestamp(3) without time zone NOT NULL,
    amplifier integer NOT NULL,
    old_value double precision,
    new_value double precision,
    db_user text NOT NULL,
    application text NOT NULL,
    client_host text NOT NULL,
    changed_at timestamptz NOT NULL
);
CREATE INDEX gain_history_by_key ON varnello.gain_history (machine_id, amplifier, gain_time);

-- The history is written by the server: statement triggers with the changed rows, running
-- with the rights of the schema's owner, so that no client can skip or alter it. An update
-- that changes a key shows as the removal of the old key and the insertion of the new.
CREATE FUNCTION varnello.history_of_inserts() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM new_rows n WHERE NOT EXISTS
            (SELECT 1 FROM varnello.instruments i WHERE i.machine_id = n.machine_id)) THEN
        RAISE foreign_key_violation
            USING MESSAGE = 'a gain record''s instrument is not listed in varnello.instruments';
    END IF;
    INSERT INTO varnello.gain_history (operation, machine_id, gain_time, amplifier, old_value,
        new_value, db_user, application, client_host, changed_at)
    SELECT 'INSERT', n.machine_id, n.gain_time, n.amplifier, NULL, n.gain_value, session_user,
        current_setting('application_name'), coalesce(host(inet_client_addr()), 'local'),
        clock_timestamp()
    FROM new_rows n;
    RETURN NULL;
END $$;

CREATE FUNCTION varnello.history_of_updates() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM new_rows n WHERE NOT EXISTS
            (SELECT 1 FROM varnello.instruments i WHERE i.machine_id = n.machine_id)) THEN
        RAISE foreign_key_violation
            USING MESSAGE = 'a gain record''s instrument is not listed in varnello.instruments';
    END IF;
    INSERT INTO varnello.gain_history (operation, machine_id, gain_time, amplifier, old_value,
        new_value, db_user, application, client_host, changed_at)
    SELECT c.operation, c.machine_id, c.gain_time, c.amplifier, c.old_value, c.new_value,
        session_user, current_setting('application_name'),
        coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
    FROM (
        SELECT 'UPDATE' AS operation, n.machine_id, n.gain_time, n.amplifier,
            o.gain_value AS old_value, n.gain_value AS new_value
        FROM new_rows n JOIN old_rows o USING (machine_id, gain_time, amplifier)
        UNION ALL
        SELECT 'DELETE', o.machine_id, o.gain_time, o.amplifier, o.gain_value, NULL
        FROM old_rows o WHERE NOT EXISTS (SELECT 1 FROM new_rows n WHERE
            (n.machine_id, n.gain_time, n.amplifier) = (o.machine_id, o.gain_time, o.amplifier))
        UNION ALL
        SELECT 'INSERT', n.machine_id, n.gain_time, n.amplifier, NULL, n.gain_value
        FROM new_rows n WHERE NOT EXISTS (SELECT 1 FROM old_rows o WHERE
            (n.machine_id, n.gain_time, n.amplifier) = (o.machine_id, o.gain_time, o.amplifier))
    ) c;
    RETURN NULL;
END $$;

CREATE FUNCTION varnello.history_of_deletes() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    INSERT INTO varnello.gain_history (operation, machine_id, gain_time, amplifier, old_value,
        new_value, db_user, application, client_host, changed_at)
    SELECT 'DELETE', o.machine_id, o.gain_time, o.amplifier, o.gain_value, NULL, session_user,
        current_setting('application_name'), coalesce(host(inet_client_addr()), 'local'),
        clock_timestamp()
    FROM old_rows o;
    RETURN NULL;
END $$;

CREATE TRIGGER gain_records_inserted AFTER INSERT ON varnello.gain_records
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.history_of_inserts();
CREATE TRIGGER gain_records_updated AFTER UPDATE ON varnello.gain_records
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.history_of_updates();
CREATE TRIGGER gain_records_deleted AFTER DELETE ON varnello.gain_records
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.history_of_deletes();

-- An instrument that still has gain records stays listed.
CREATE FUNCTION varnello.keep_instruments_in_use() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM old_rows o
            WHERE NOT EXISTS (SELECT 1 FROM varnello.instruments i WHERE i.machine_id = o.machine_id)
            AND EXISTS (SELECT 1 FROM varnello.gain_records g WHERE g.machine_id = o.machine_id)) THEN
        RAISE foreign_key_violation
            USING MESSAGE = 'an instrument that has gain records cannot be removed';
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER instruments_removed AFTER DELETE ON varnello.instruments
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.keep_instruments_in_use();
CREATE TRIGGER instruments_renamed AFTER UPDATE ON varnello.instruments
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.keep_instruments_in_use();

-- varnello_read reads everything; varnello_write also merges and edits gain records, and
-- adds and names instruments. Neither may change the schema or the history.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'varnello_read') THEN
        CREATE ROLE varnello_read NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'varnello_write') THEN
        CREATE ROLE varnello_write NOLOGIN;
    END IF;
END $$;
GRANT varnello_read TO varnello_write;
REVOKE ALL ON SCHEMA varnello FROM PUBLIC;
GRANT USAGE ON SCHEMA varnello TO varnello_read;
GRANT SELECT ON varnello.instruments, varnello.gain_records, varnello.gain_history,
    varnello.schema_version TO varnello_read;
GRANT INSERT, UPDATE, DELETE ON varnello.gain_records TO varnello_write;
GRANT INSERT, UPDATE (machine) ON varnello.instruments TO varnello_write;
REVOKE ALL ON FUNCTION varnello.history_of_inserts(), varnello.history_of_updates(),
    varnello.history_of_deletes(), varnello.keep_instruments_in_use() FROM PUBLIC;
