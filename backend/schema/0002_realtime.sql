-- Realtime change capture. A row trigger records each change in the writing transaction and
-- notifies the id of its change-log row; the server reads the row after commit and fans it out.
-- The NOTIFY payload carries only the id because payloads are limited to 8000 bytes.
-- Feature migrations call kelmar_meta.enable_realtime('public.<table>') for their tables.

create table if not exists kelmar_meta.realtime_changes (
  id bigserial primary key,
  schema_name text not null,
  table_name text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  -- the new row (INSERT, UPDATE); null for DELETE
  record jsonb,
  -- UPDATE: the old row when the table keeps full replica identity, else its primary key;
  -- DELETE: the primary key only, so that a deleted row never leaks to another tenant
  old_record jsonb,
  -- primary key of the row the subscribers' visibility is checked against
  key jsonb not null,
  columns jsonb not null,
  commit_timestamp timestamptz not null default now()
);

-- The server reads and prunes the log as its own login, outside any request role.
grant usage on schema kelmar_meta to authenticator;
grant select, delete on kelmar_meta.realtime_changes to authenticator;

create or replace function kelmar_meta.realtime_capture() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
  v_pk text[];
  v_columns jsonb;
  v_new jsonb;
  v_old jsonb;
  v_key jsonb;
  v_old_out jsonb;
  v_full boolean;
  v_id bigint;
begin
  select coalesce(array_agg(a.attname::text order by array_position(i.indkey::int2[], a.attnum)),
                  '{}')
    into v_pk
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
   where i.indrelid = TG_RELID and i.indisprimary;

  select coalesce(jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname)
                            order by a.attnum), '[]')
    into v_columns
    from pg_attribute a
    join pg_type t on t.oid = a.atttypid
   where a.attrelid = TG_RELID and a.attnum > 0 and not a.attisdropped;

  if TG_OP in ('INSERT', 'UPDATE') then
    v_new := to_jsonb(NEW);
  end if;
  if TG_OP in ('UPDATE', 'DELETE') then
    v_old := to_jsonb(OLD);
  end if;

  if TG_OP = 'DELETE' then
    select coalesce(jsonb_object_agg(k, v_old -> k), '{}') into v_key from unnest(v_pk) k;
    v_old_out := v_key;
  else
    select coalesce(jsonb_object_agg(k, v_new -> k), '{}') into v_key from unnest(v_pk) k;
  end if;

  if TG_OP = 'UPDATE' then
    select c.relreplident = 'f' into v_full from pg_class c where c.oid = TG_RELID;
    if v_full then
      v_old_out := v_old;
    else
      select coalesce(jsonb_object_agg(k, v_old -> k), '{}') into v_old_out from unnest(v_pk) k;
    end if;
  end if;

  insert into kelmar_meta.realtime_changes (schema_name, table_name, type, record, old_record, key,
                                            columns)
  values (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_OP, v_new, v_old_out, v_key, v_columns)
  returning id into v_id;
  perform pg_notify('kelmar_realtime', v_id::text);
  return null;
end
$$;
revoke all on function kelmar_meta.realtime_capture() from public;

-- Attaches the change trigger to a table and generates its visibility check. Subscribers'
-- visibility is decided by selecting the row by its primary key under their role and claims, so
-- a primary key is required.
--
-- The check is generated per table so that its select is static SQL: PL/pgSQL keeps its plan
-- for the session, and since policies read the claims at execution time (auth.uid()), one plan
-- serves every subscriber of a role. A dynamic EXECUTE per subscriber would be planned again
-- for each one, several times slower with a few hundred subscribers.
--
-- The generated function is not security definer on purpose: the server's login switches to
-- each subscriber's role for the rest of the transaction (SET ROLE membership is checked
-- against the login), and the caller rolls the transaction back afterwards. Row security and
-- grants decide. `p_subscribers` is a JSON array of {role, claims}; the answer holds the
-- 0-based positions of those that may select the row.
create or replace function kelmar_meta.enable_realtime(p_table regclass) returns void
language plpgsql as $$
declare
  v_cols text;
  v_vals text;
  v_fn text := 'realtime_visible_' || p_table::oid;
begin
  select string_agg(format('t.%I', a.attname), ', ' order by a.attnum),
         string_agg(format('r.%I', a.attname), ', ' order by a.attnum)
    into v_cols, v_vals
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
   where i.indrelid = p_table and i.indisprimary;
  if v_cols is null then
    raise exception 'realtime needs a primary key on %', p_table;
  end if;

  execute format($f$
    create or replace function kelmar_meta.%I(p_key jsonb, p_subscribers jsonb) returns int[]
    language plpgsql as $body$
    declare
      v_sub jsonb;
      v_role text;
      v_found boolean;
      v_i int := 0;
      v_result int[] := '{}';
    begin
      for v_sub in select value from jsonb_array_elements(p_subscribers) loop
        v_role := v_sub ->> 'role';
        v_found := false;
        if v_role in ('anon', 'authenticated', 'service_role') then
          perform set_config('role', v_role, true),
                  set_config('request.jwt.claims', coalesce(v_sub -> 'claims', '{}')::text, true),
                  set_config('request.jwt.claim.sub', coalesce(v_sub -> 'claims' ->> 'sub', ''),
                             true),
                  set_config('request.jwt.claim.role', v_role, true);
          begin
            v_found := exists (select 1 from %s t where (%s) =
                                 (select %s from jsonb_populate_record(null::%s, p_key) r));
          exception when others then
            -- no grant, or a policy that fails for this caller: not theirs to see
            v_found := false;
          end;
        end if;
        if v_found then
          v_result := v_result || v_i;
        end if;
        v_i := v_i + 1;
      end loop;
      return v_result;
    end
    $body$
  $f$, v_fn, p_table, v_cols, v_vals, p_table);
  execute format('revoke all on function kelmar_meta.%I(jsonb, jsonb) from public', v_fn);
  execute format('grant execute on function kelmar_meta.%I(jsonb, jsonb) to authenticator', v_fn);

  execute format('drop trigger if exists kelmar_realtime on %s', p_table);
  execute format('create trigger kelmar_realtime after insert or update or delete on %s '
                 'for each row execute function kelmar_meta.realtime_capture()', p_table);
end
$$;
revoke all on function kelmar_meta.enable_realtime(regclass) from public;

-- Which of the given subscribers may select a row, in one round trip: the table's generated
-- check (see enable_realtime).
create or replace function kelmar_meta.realtime_visible_to(p_table regclass, p_key jsonb,
                                                           p_subscribers jsonb)
returns int[]
language plpgsql as $$
declare
  v_result int[];
begin
  execute format('select kelmar_meta.%I($1, $2)', 'realtime_visible_' || p_table::oid)
     into v_result using p_key, p_subscribers;
  return v_result;
end
$$;
revoke all on function kelmar_meta.realtime_visible_to(regclass, jsonb, jsonb) from public;
grant execute on function kelmar_meta.realtime_visible_to(regclass, jsonb, jsonb) to authenticator;
