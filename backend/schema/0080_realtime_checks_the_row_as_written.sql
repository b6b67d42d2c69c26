-- A change reaches a subscriber only if they could see the row as that change wrote it. The
-- visibility check selects the row under each subscriber's role and claims, and by the time it
-- runs the row may have changed again (a draft inserted and published a moment later): its
-- current state is what the newer change carries, not what the older one sends.
--
-- For each captured table, enable_realtime now also generates
-- kelmar_meta.realtime_as_written_<oid>(p_record, p_stage), run by the schema's owner, which
-- compares the row as it stands with the change's record: true when it still holds that record
-- (the check of the row is the check of the record), false when the row is gone, null when the
-- row has changed since. With p_stage it then writes the record back into the row, in the
-- check's transaction (which the caller rolls back), without firing triggers where the owner may
-- say so, and answers true; a row that cannot be written so (locked by a writer for long, a
-- trigger or constraint that refuses it) answers false: nobody checked hears of that change.
-- The row is locked while it holds the record, so the change fan-out writes records back on one
-- connection only, and only for the changes the first check found out of date.
create or replace function kelmar_meta.realtime_generate_as_written(p_table regclass)
returns void
language plpgsql as $$
declare
  v_fn text := 'realtime_as_written_' || p_table::oid;
  v_name text;
  v_key_cols text;
  v_key_vals text;
  v_vals text;
  v_set text;
  v_write text;
begin
  select format('%I.%I', n.nspname, c.relname) into v_name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where c.oid = p_table;
  select string_agg(format('x.%I', a.attname), ', ' order by a.attnum),
         string_agg(format('v_key.%I', a.attname), ', ' order by a.attnum),
         string_agg(format('r.%I', a.attname), ', ' order by a.attnum)
    into v_key_cols, v_vals, v_key_vals
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
   where i.indrelid = p_table and i.indisprimary;
  -- The record written back: every column but the key's, those the database computes and those
  -- it never lets a statement set.
  select string_agg(format('%1$I = r.%1$I', a.attname), ', ' order by a.attnum)
    into v_set
    from pg_attribute a
   where a.attrelid = p_table and a.attnum > 0 and not a.attisdropped
     and a.attgenerated = '' and a.attidentity <> 'a'
     and not exists (select 1 from pg_index i
                      where i.indrelid = p_table and i.indisprimary
                        and a.attnum = any (i.indkey::int2[]));
  if v_set is null then
    -- only what no statement may write differs: given up, as a refused write is
    v_write := 'raise exception ''no column to write back'';';
  else
    v_write := format('update %s x set %s from jsonb_populate_record(null::%s, p_record) r '
                      'where (%s) = (%s);', v_name, v_set, v_name, v_key_cols, v_key_vals);
  end if;

  execute format($f$
    create or replace function kelmar_meta.%1$I(p_record jsonb, p_stage boolean) returns boolean
    language plpgsql security definer set search_path = pg_catalog as $body$
    declare
      v_key %2$s := jsonb_populate_record(null::%2$s, p_record);
      v_row jsonb;
      v_replica text;
      v_lock_timeout text;
    begin
      select to_jsonb(x) into v_row from %2$s x where (%3$s) = (%4$s);
      if v_row is null then
        return false;
      end if;
      -- Both as this session writes them: the record's times were written in its writer's zone.
      if v_row = to_jsonb(v_key) then
        return true;
      end if;
      if not p_stage then
        return null;
      end if;
      v_replica := current_setting('session_replication_role');
      v_lock_timeout := current_setting('lock_timeout');
      begin
        begin
          -- the record as written, not as the table's triggers would make of it now
          perform set_config('session_replication_role', 'replica', true);
        exception when insufficient_privilege then
          null;
        end;
        -- a writer holds the row: its own change follows, this one is given up
        perform set_config('lock_timeout', '1s', true);
        %5$s
        perform set_config('lock_timeout', v_lock_timeout, true);
        perform set_config('session_replication_role', v_replica, true);
        return true;
      exception when others then
        return false;
      end;
    end
    $body$
  $f$, v_fn, v_name, v_key_cols, v_vals, v_write);
  execute format('revoke all on function kelmar_meta.%I(jsonb, boolean) from public', v_fn);
  execute format('grant execute on function kelmar_meta.%I(jsonb, boolean) to authenticator',
                 v_fn);
end
$$;
revoke all on function kelmar_meta.realtime_generate_as_written(regclass) from public;

-- Every captured table gets both generated functions, as those captured from now on do.
create or replace function kelmar_meta.enable_realtime(p_table regclass) returns void
language plpgsql as $$
begin
  perform kelmar_meta.realtime_generate_check(p_table);
  perform kelmar_meta.realtime_generate_as_written(p_table);
  perform kelmar_meta.realtime_attach_capture(p_table);
end
$$;
revoke all on function kelmar_meta.enable_realtime(regclass) from public;

select kelmar_meta.realtime_generate_as_written(g.tgrelid::regclass)
  from pg_trigger g
 where g.tgname = 'kelmar_realtime' and not g.tgisinternal;

-- Which of the given subscribers could see each of several changes of one table as it wrote
-- the row, in one round trip: for each record, in the order given, the positions of those who
-- may select the row holding it, or null where the row has changed since and `p_stage` is
-- false. Each record's check starts from the caller's own role, as a check of its own would.
create or replace function kelmar_meta.realtime_visible_as_written(p_table regclass,
                                                                   p_records jsonb,
                                                                   p_stage boolean,
                                                                   p_subscribers jsonb)
returns jsonb
language plpgsql as $$
declare
  v_record jsonb;
  v_written boolean;
  v_one int[];
  v_result jsonb := '[]';
begin
  for v_record in select value from jsonb_array_elements(p_records) loop
    perform set_config('role', 'none', true);
    execute format('select kelmar_meta.%I($1, $2)', 'realtime_as_written_' || p_table::oid)
       into v_written using v_record, p_stage;
    if v_written is null then
      v_result := v_result || jsonb_build_array(null);
    elsif not v_written then
      v_result := v_result || jsonb_build_array('[]'::jsonb);
    else
      execute format('select kelmar_meta.%I($1, $2)', 'realtime_visible_' || p_table::oid)
         into v_one using v_record, p_subscribers;
      v_result := v_result || jsonb_build_array(to_jsonb(v_one));
    end if;
  end loop;
  return v_result;
end
$$;
revoke all on function kelmar_meta.realtime_visible_as_written(regclass, jsonb, boolean, jsonb)
  from public;
grant execute on function kelmar_meta.realtime_visible_as_written(regclass, jsonb, boolean, jsonb)
  to authenticator;
