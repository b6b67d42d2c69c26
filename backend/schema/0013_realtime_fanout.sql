-- Realtime deliveries withheld from a role regardless of its rights on the table. The change
-- fan-out reads this with the role's column rights and sends the listed change types of the
-- table to none of that role's subscribers.

create table if not exists kelmar_meta.realtime_withheld (
  relid regclass not null,
  role text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  primary key (relid, role, type)
);
grant select on kelmar_meta.realtime_withheld to authenticator;

-- Callers without a session hear of no newly registered association: right after its insert an
-- association is still waiting for its first administrator, and its id is what that claim names.
insert into kelmar_meta.realtime_withheld (relid, role, type)
values ('public.associations', 'anon', 'INSERT')
on conflict do nothing;

-- The generated visibility check, now without a subtransaction per subscriber: the check first
-- runs every subscriber inside one block, and only when any of them raises does it run them
-- again one block each, so that an error (no grant, a policy that fails for this caller) costs
-- only that subscriber the change. The key is read into a row once instead of per subscriber.
-- Everything else is as before: static SQL whose plan the session keeps, the caller's role and
-- claims set for the rest of the transaction, which the caller rolls back.
create or replace function kelmar_meta.enable_realtime(p_table regclass) returns void
language plpgsql as $$
declare
  v_cols text;
  v_vals text;
  v_fn text := 'realtime_visible_' || p_table::oid;
begin
  select string_agg(format('t.%I', a.attname), ', ' order by a.attnum),
         string_agg(format('v_key.%I', a.attname), ', ' order by a.attnum)
    into v_cols, v_vals
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey::int2[])
   where i.indrelid = p_table and i.indisprimary;
  if v_cols is null then
    raise exception 'realtime needs a primary key on %', p_table;
  end if;

  execute format($f$
    create or replace function kelmar_meta.%1$I(p_key jsonb, p_subscribers jsonb) returns int[]
    language plpgsql as $body$
    declare
      v_key %2$s := jsonb_populate_record(null::%2$s, p_key);
      v_sub jsonb;
      v_role text;
      v_found boolean;
      v_i int;
      v_result int[];
    begin
      begin
        v_i := 0;
        v_result := '{}';
        for v_sub in select value from jsonb_array_elements(p_subscribers) loop
          v_role := v_sub ->> 'role';
          if v_role in ('anon', 'authenticated', 'service_role') then
            perform set_config('role', v_role, true),
                    set_config('request.jwt.claims', coalesce(v_sub -> 'claims', '{}')::text,
                               true),
                    set_config('request.jwt.claim.sub',
                               coalesce(v_sub -> 'claims' ->> 'sub', ''), true),
                    set_config('request.jwt.claim.role', v_role, true);
            if exists (select 1 from %2$s t where (%3$s) = (%4$s)) then
              v_result := v_result || v_i;
            end if;
          end if;
          v_i := v_i + 1;
        end loop;
        return v_result;
      exception when others then
        null; -- someone's check raised: ask again, one guarded check each
      end;
      v_i := 0;
      v_result := '{}';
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
            v_found := exists (select 1 from %2$s t where (%3$s) = (%4$s));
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
  $f$, v_fn, p_table, v_cols, v_vals);
  execute format('revoke all on function kelmar_meta.%I(jsonb, jsonb) from public', v_fn);
  execute format('grant execute on function kelmar_meta.%I(jsonb, jsonb) to authenticator', v_fn);

  execute format('drop trigger if exists kelmar_realtime on %s', p_table);
  execute format('create trigger kelmar_realtime after insert or update or delete on %s '
                 'for each row execute function kelmar_meta.realtime_capture()', p_table);
end
$$;
revoke all on function kelmar_meta.enable_realtime(regclass) from public;

select kelmar_meta.enable_realtime(g.tgrelid::regclass)
  from pg_trigger g
 where g.tgname = 'kelmar_realtime' and not g.tgisinternal;
