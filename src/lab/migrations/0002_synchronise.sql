-- What synchronising PCs need of the lab: an identity, a history read in commit order, the
-- changes the lab rejected, and the last batch each gain table sent.

-- One row: the lab's identity, so that a PC keeps where it stands per lab.
CREATE TABLE varnello.lab_identity (
    lab_id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    only_row boolean NOT NULL DEFAULT true UNIQUE CHECK (only_row)
);
INSERT INTO varnello.lab_identity DEFAULT VALUES;

-- Writers of gain records take turns: each statement first takes a lock held until its
-- transaction ends, so history ids are handed out in commit order and a reader that has seen
-- id n has seen every change before it.
CREATE FUNCTION varnello.take_writers_turn() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(6228450432115658864);
    RETURN NULL;
END $$;
CREATE TRIGGER gain_records_in_turn BEFORE INSERT OR UPDATE OR DELETE ON varnello.gain_records
    FOR EACH STATEMENT EXECUTE FUNCTION varnello.take_writers_turn();

-- A change the lab did not take because its record had changed meanwhile: 'REJECTED UPDATE'
-- (old: the lab's value, none when the lab had deleted the record; new: the value sent) or
-- 'REJECTED DELETE' (old: the lab's value).
ALTER TABLE varnello.gain_history ALTER COLUMN operation TYPE varchar(15),
    DROP CONSTRAINT gain_history_operation_check,
    ADD CONSTRAINT gain_history_operation_check CHECK (operation IN
        ('INSERT', 'UPDATE', 'DELETE', 'REJECTED UPDATE', 'REJECTED DELETE'));
ALTER TABLE varnello.gain_history ADD PRIMARY KEY (id);

CREATE FUNCTION varnello.record_rejected(operations text[], machine_ids text[],
    gain_times timestamp(3)[], amplifiers integer[], lab_values double precision[],
    sent_values double precision[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(6228450432115658864);
    INSERT INTO varnello.gain_history (operation, machine_id, gain_time, amplifier, old_value,
        new_value, db_user, application, client_host, changed_at)
    SELECT 'REJECTED ' || u.operation, u.machine_id, u.gain_time, u.amplifier, u.lab_value,
        u.sent_value, session_user, current_setting('application_name'),
        coalesce(host(inet_client_addr()), 'local'), clock_timestamp()
    FROM unnest(operations, machine_ids, gain_times, amplifiers, lab_values, sent_values)
        AS u(operation, machine_id, gain_time, amplifier, lab_value, sent_value)
    WHERE u.operation IN ('UPDATE', 'DELETE');
END $$;

-- The last batch of changes each gain table sent (its change-log entries from and to, and a
-- hash of them), written in the transaction that applies the batch: a PC that stopped after
-- the commit learns here that the batch arrived, and sends nothing twice.
CREATE TABLE varnello.client_stands (
    table_id uuid PRIMARY KEY,
    batch_from bigint NOT NULL,
    batch_to bigint NOT NULL,
    batch_hash bigint NOT NULL,
    db_user text NOT NULL DEFAULT session_user,
    updated_at timestamptz NOT NULL DEFAULT clock_timestamp()
);

REVOKE ALL ON FUNCTION varnello.take_writers_turn(),
    varnello.record_rejected(text[], text[], timestamp(3)[], integer[], double precision[],
        double precision[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION varnello.record_rejected(text[], text[], timestamp(3)[], integer[],
    double precision[], double precision[]) TO varnello_write;
GRANT SELECT ON varnello.lab_identity, varnello.client_stands TO varnello_read;
GRANT INSERT, UPDATE ON varnello.client_stands TO varnello_write;
