-- Change capture without catalogue reads per row, and inserts captured per statement.
--
-- Each captured table's shape (its primary key, the column list sent with every change, and
-- whether an UPDATE carries the whole old row) is kept in kelmar_meta.realtime_tables. An event
-- trigger stores it again after every statement that can change it, in that statement's
-- transaction, so the next change already sees the new shape; a table missing from it is read
-- from the catalogue on its first change.
--
-- Inserts are captured by a statement trigger over the inserted rows: a job that inserts a few
-- hundred notices in one statement writes their change-log rows in one insert instead of one
-- trigger call each. Updates and deletes stay row triggers, since an UPDATE's old and new rows
-- can only be paired row by row. The change-log rows are the same either way.

create table if not exists kelmar_meta.realtime_tables (
  relid oid primary key,
  -- the primary-key columns in key order
  pk text[] not null,
  -- every other column: a row's JSON without these is its key
  non_key text[] not null,
  -- [{name, type}] in column order, as sent in each change's `columns`
  columns jsonb not null,
  -- REPLICA IDENTITY FULL: an UPDATE sends the whole old row, else only its key
  full_identity boolean not null
);

-- Stores the shapes of those of `p_relids` that still exist.
create or replace function kelmar_meta.realtime_tables_store(p_relids oid[]) returns void
language sql security definer set search_path = pg_catalog as $$
  insert into kelmar_meta.realtime_tables as t (relid, pk, non_key, columns, full_identity)
  select c.oid, k.pk,
         array(select a.attname::text from pg_attribute a
                where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
                  and a.attname::text <> all (k.pk)
                order by a.attnum),
         -- the type looked up per column: a join plans a scan of all of pg_type per table
         (select coalesce(jsonb_agg(jsonb_build_object(
                            'name', a.attname,
                            'type', (select y.typname from pg_type y where y.oid = a.atttypid))
                          order by a.attnum), '[]')
            from pg_attribute a
           where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped),
         c.relreplident = 'f'
    from pg_class c
   cross join lateral (
     select coalesce(array_agg(a.attname::text
                               order by array_position(i.indkey::int2[], a.attnum)), '{}') as pk
       from pg_index i
       join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
      where i.indrelid = c.oid and i.indisprimary) k
   where c.oid = any (p_relids)
  on conflict (relid) do update
     set pk = excluded.pk, non_key = excluded.non_key, columns = excluded.columns,
         full_identity = excluded.full_identity
   where (t.pk, t.non_key, t.columns, t.full_identity)
         is distinct from (excluded.pk, excluded.non_key, excluded.columns, excluded.full_identity);
$$;
revoke all on function kelmar_meta.realtime_tables_store(oid[]) from public;

-- After DDL: the tables the statement altered (and those inheriting from them), those whose
-- columns are of a type it altered, and those that have just received a change trigger. Only
-- those rows are touched, so that tests altering tables of their own side by side never wait
-- for each other here.
create or replace function kelmar_meta.realtime_tables_refresh() returns event_trigger
language plpgsql security definer set search_path = pg_catalog as $$
begin
  perform kelmar_meta.realtime_tables_store(array(
    with recursive cmd as (
      select d.classid, d.objid from pg_event_trigger_ddl_commands() d
    ), altered(relid) as (
      select cmd.objid from cmd where cmd.classid = 'pg_class'::regclass
      union
      select i.inhrelid from pg_inherits i join altered on i.inhparent = altered.relid
    )
    select t.relid from kelmar_meta.realtime_tables t join altered on altered.relid = t.relid
    union
    select a.attrelid
      from cmd
      join pg_type y on y.oid = cmd.objid
      join pg_attribute a on a.atttypid in (y.oid, y.typarray)
     where cmd.classid = 'pg_type'::regclass
       and a.attrelid in (select t.relid from kelmar_meta.realtime_tables t)
    union
    select g.tgrelid
      from cmd
      join pg_trigger g on g.oid = cmd.objid
     where cmd.classid = 'pg_trigger'::regclass and g.tgname like 'kelmar\_realtime%'));
end
$$;
revoke all on function kelmar_meta.realtime_tables_refresh() from public;
drop event trigger if exists kelmar_realtime_tables;
create event trigger kelmar_realtime_tables on ddl_command_end
  when tag in ('ALTER TABLE', 'ALTER TYPE', 'ALTER DOMAIN', 'CREATE TRIGGER')
  execute function kelmar_meta.realtime_tables_refresh();

-- A dropped table's oid may be given to a new table.
create or replace function kelmar_meta.realtime_tables_forget() returns event_trigger
language plpgsql security definer set search_path = pg_catalog as $$
begin
  delete from kelmar_meta.realtime_tables t
   using pg_event_trigger_dropped_objects() o
   where o.classid = 'pg_class'::regclass and o.objsubid = 0 and o.objid = t.relid;
end
$$;
revoke all on function kelmar_meta.realtime_tables_forget() from public;
drop event trigger if exists kelmar_realtime_tables_forget;
create event trigger kelmar_realtime_tables_forget on sql_drop
  execute function kelmar_meta.realtime_tables_forget();

-- Called as a row trigger (any change) or as the statement trigger of inserts, whose inserted
-- rows are the transition table kelmar_inserted.
create or replace function kelmar_meta.realtime_capture() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
  v_shape kelmar_meta.realtime_tables;
  v_new jsonb;
  v_old jsonb;
  v_key jsonb;
  v_old_out jsonb;
  v_id bigint;
begin
  if TG_LEVEL = 'STATEMENT' and exists (
       select 1 from pg_trigger g
        where g.tgrelid = TG_RELID and g.tgname = 'kelmar_realtime'
          and g.tgtype & 4 <> 0 and g.tgenabled <> 'D') then
    return null; -- the row trigger captures the inserts too (attached the former way)
  end if;

  select * into v_shape from kelmar_meta.realtime_tables t where t.relid = TG_RELID;
  if not found then
    perform kelmar_meta.realtime_tables_store(array[TG_RELID]);
    select * into strict v_shape from kelmar_meta.realtime_tables t where t.relid = TG_RELID;
  end if;

  if TG_LEVEL = 'STATEMENT' then
    with logged as (
      insert into kelmar_meta.realtime_changes (schema_name, table_name, type, record, key,
                                                columns)
      select TG_TABLE_SCHEMA, TG_TABLE_NAME, 'INSERT', r.row, r.row - v_shape.non_key,
             v_shape.columns
        from (select to_jsonb(n) as row from kelmar_inserted n) r
      returning id
    )
    select count(pg_notify('kelmar_realtime', logged.id::text)) into v_id from logged;
    return null;
  end if;

  if TG_OP = 'DELETE' then
    v_old := to_jsonb(OLD);
    v_key := v_old - v_shape.non_key;
    v_old_out := v_key;
  else
    v_new := to_jsonb(NEW);
    v_key := v_new - v_shape.non_key;
    if TG_OP = 'UPDATE' then
      v_old := to_jsonb(OLD);
      v_old_out := case when v_shape.full_identity then v_old else v_old - v_shape.non_key end;
    end if;
  end if;

  insert into kelmar_meta.realtime_changes (schema_name, table_name, type, record, old_record, key,
                                            columns)
  values (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_OP, v_new, v_old_out, v_key, v_shape.columns)
  returning id into v_id;
  perform pg_notify('kelmar_realtime', v_id::text);
  return null;
end
$$;
revoke all on function kelmar_meta.realtime_capture() from public;

-- Attaches the capture triggers in place of the single row trigger. The trigger that keeps the
-- name kelmar_realtime is what marks a table as captured.
create or replace function kelmar_meta.realtime_attach_capture(p_table regclass) returns void
language plpgsql as $$
begin
  execute format('drop trigger if exists kelmar_realtime on %s', p_table);
  execute format('drop trigger if exists kelmar_realtime_inserts on %s', p_table);
  execute format('create trigger kelmar_realtime after update or delete on %s '
                 'for each row execute function kelmar_meta.realtime_capture()', p_table);
  execute format('create trigger kelmar_realtime_inserts after insert on %s '
                 'referencing new table as kelmar_inserted '
                 'for each statement execute function kelmar_meta.realtime_capture()', p_table);
end
$$;
revoke all on function kelmar_meta.realtime_attach_capture(regclass) from public;

-- enable_realtime keeps generating the table's visibility check as before, then attaches the
-- capture triggers above.
alter function kelmar_meta.enable_realtime(regclass) rename to realtime_generate_check;
create or replace function kelmar_meta.enable_realtime(p_table regclass) returns void
language plpgsql as $$
begin
  perform kelmar_meta.realtime_generate_check(p_table);
  perform kelmar_meta.realtime_attach_capture(p_table);
end
$$;
revoke all on function kelmar_meta.enable_realtime(regclass) from public;

select kelmar_meta.realtime_attach_capture(g.tgrelid::regclass)
  from pg_trigger g
 where g.tgname = 'kelmar_realtime' and not g.tgisinternal;
