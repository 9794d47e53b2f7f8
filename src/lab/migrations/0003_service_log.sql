-- The lab's service log: the events of its instruments (board changes, resistor swaps,
-- bake-outs, notes), the server's history of every change of one, and who may do what.

-- One service event: keyed by instrument, date-time to the millisecond, amplifier (0: every
-- amplifier of the instrument) and kind, with its note. An event may name an instrument the
-- lab holds no gain records of yet, so its instrument need not be listed in instruments.
CREATE TABLE varnello.service_events (
    machine_id varchar(20) NOT NULL,
    event_time timestamp(3) without time zone NOT NULL,
    amplifier integer NOT NULL,
    kind varchar(20) NOT NULL,
    note varchar(255),
    PRIMARY KEY (machine_id, event_time, amplifier, kind)
);

-- The history of the service events, kept as gain_history keeps that of the gain records;
-- 'REJECTED UPDATE' and 'REJECTED DELETE' are changes the lab did not take (see
-- record_rejected_events below).
CREATE TABLE varnello.service_history (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,  -- the order of the changes
    operation varchar(15) NOT NULL CHECK (operation IN
        ('INSERT', 'UPDATE', 'DELETE', 'REJECTED UPDATE', 'REJECTED DELETE')),
    machine_id varchar(20) NOT NULL,
    event_time timestamp(3) without time zone NOT NULL,
    amplifier integer NOT NULL,
    kind varchar(20) NOT NULL,
    old_note varchar(255),
    new_note varchar(255),
    db_user text NOT NULL,
    application text NOT NULL,
    client_host text NOT NULL,
    changed_at timestamptz NOT NULL
);
CREATE INDEX service_history_by_key
    ON varnello.service_history (machine_id, amplifier, event_time, kind);

-- The history is written by the server, as for gain records: statement triggers with the
-- changed rows, running with the rights of the schema's owner, so that no client can skip or
-- alter it. An update that changes a key shows as the removal of the old key and the
-- insertion of the new. A trigger with transition tables serves one kind of statement, so
-- the one function looks at which kind it serves.
CREATE FUNCTION varnello.service_history_of_changes() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        INSERT INTO varnello.service_history (operation, machine_id, event_time, amplifier,
            kind, old_note, new_note, db_user, application, client_host, changed_at)
        SELECT 'INSERT', n.machine_id, n.event_time, n.amplifier, n.kind, NULL, n.note,
            session_user, current_setting('application_name'),
            coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
        FROM new_rows n;
    ELSIF TG_OP = 'UPDATE' THEN
        INSERT INTO varnello.service_history (operation, machine_id, event_time, amplifier,
            kind, old_note, new_note, db_user, application, client_host, changed_at)
        SELECT c.operation, c.machine_id, c.event_time, c.amplifier, c.kind, c.old_note,
            c.new_note, session_user, current_setting('application_name'),
            coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
        FROM (
            SELECT 'UPDATE' AS operation, n.machine_id, n.event_time, n.amplifier, n.kind,
                o.note AS old_note, n.note AS new_note
            FROM new_rows n JOIN old_rows o USING (machine_id, event_time, amplifier, kind)
            UNION ALL
            SELECT 'DELETE', o.machine_id, o.event_time, o.amplifier, o.kind, o.note, NULL
            FROM old_rows o WHERE NOT EXISTS (SELECT 1 FROM new_rows n WHERE
                (n.machine_id, n.event_time, n.amplifier, n.kind) =
                (o.machine_id, o.event_time, o.amplifier, o.kind))
            UNION ALL
            SELECT 'INSERT', n.machine_id, n.event_time, n.amplifier, n.kind, NULL, n.note
            FROM new_rows n WHERE NOT EXISTS (SELECT 1 FROM old_rows o WHERE
                (n.machine_id, n.event_time, n.amplifier, n.kind) =
                (o.machine_id, o.event_time, o.amplifier, o.kind))
        ) c;
    ELSE
        INSERT INTO varnello.service_history (operation, machine_id, event_time, amplifier,
            kind, old_note, new_note, db_user, application, client_host, changed_at)
        SELECT 'DELETE', o.machine_id, o.event_time, o.amplifier, o.kind, o.note, NULL,
            session_user, current_setting('application_name'),
            coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
        FROM old_rows o;
    END IF;
    RETURN NULL;
END $$;

CREATE TRIGGER service_events_inserted AFTER INSERT ON varnello.service_events
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.service_history_of_changes();
CREATE TRIGGER service_events_updated AFTER UPDATE ON varnello.service_events
    REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.service_history_of_changes();
CREATE TRIGGER service_events_deleted AFTER DELETE ON varnello.service_events
    REFERENCING OLD TABLE AS old_rows
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.service_history_of_changes();

-- Writers of service events take the turn of the writers of gain records (the same lock),
-- so that one rule holds for every history: ids are handed out in commit order.
CREATE TRIGGER service_events_in_turn BEFORE INSERT OR UPDATE OR DELETE
    ON varnello.service_events
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.take_writers_turn();

-- A change of a service event the lab did not take because the event had changed meanwhile:
-- 'REJECTED UPDATE' (old: the lab's note, none when the lab had deleted the event; new: the
-- note sent) or 'REJECTED DELETE' (old: the lab's note).
CREATE FUNCTION varnello.record_rejected_events(operations text[], machine_ids text[],
    event_times timestamp(3)[], amplifiers integer[], kinds text[], lab_notes text[],
    sent_notes text[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(6228450432115658864);
    INSERT INTO varnello.service_history (operation, machine_id, event_time, amplifier, kind,
        old_note, new_note, db_user, application, client_host, changed_at)
    SELECT 'REJECTED ' || u.operation, u.machine_id, u.event_time, u.amplifier, u.kind,
        u.lab_note, u.sent_note, session_user, current_setting('application_name'),
        coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
    FROM unnest(operations, machine_ids, event_times, amplifiers, kinds, lab_notes, sent_notes)
        AS u(operation, machine_id, event_time, amplifier, kind, lab_note, sent_note)
    WHERE u.operation IN ('UPDATE', 'DELETE');
END $$;

-- varnello_read reads the service log and its history; varnello_write also adds, edits and
-- deletes events and records rejected changes. Neither may change the history itself.
GRANT SELECT ON varnello.service_events, varnello.service_history TO varnello_read;
GRANT INSERT, UPDATE, DELETE ON varnello.service_events TO varnello_write;
REVOKE ALL ON FUNCTION varnello.service_history_of_changes(),
    varnello.record_rejected_events(text[], text[], timestamp(3)[], integer[], text[], text[],
        text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION varnello.record_rejected_events(text[], text[], timestamp(3)[],
    integer[], text[], text[], text[]) TO varnello_write;
