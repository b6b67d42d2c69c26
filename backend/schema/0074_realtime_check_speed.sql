-- The generated visibility check sets each subscriber's role and claims with plain assignments,
-- which PL/pgSQL evaluates without starting the executor, instead of a PERFORM of four settings
-- (a query of its own per subscriber). The select under the subscriber's role and row security,
-- the one guarded block for everyone with one block each only when someone's check raises, and
-- the transaction the caller rolls back are as before. The change fan-out sends the subscribers
-- of one role together, so that the kept plan (which depends on the role) is planned again only
-- where the role changes.
create or replace function kelmar_meta.realtime_generate_check(p_table regclass) returns void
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
      v_set text;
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
            v_set := set_config('role', v_role, true);
            v_set := set_config('request.jwt.claims', coalesce(v_sub -> 'claims', '{}')::text,
                                true);
            v_set := set_config('request.jwt.claim.sub',
                                coalesce(v_sub -> 'claims' ->> 'sub', ''), true);
            v_set := set_config('request.jwt.claim.role', v_role, true);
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
          v_set := set_config('role', v_role, true);
          v_set := set_config('request.jwt.claims', coalesce(v_sub -> 'claims', '{}')::text,
                              true);
          v_set := set_config('request.jwt.claim.sub', coalesce(v_sub -> 'claims' ->> 'sub', ''),
                              true);
          v_set := set_config('request.jwt.claim.role', v_role, true);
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
end
$$;
revoke all on function kelmar_meta.realtime_generate_check(regclass) from public;

select kelmar_meta.realtime_generate_check(g.tgrelid::regclass)
  from pg_trigger g
 where g.tgname = 'kelmar_realtime' and not g.tgisinternal;

-- Which of the given subscribers may select each of several rows of one table, in one round
-- trip: one array of positions per key, in the order of the keys. Each key's check starts from
-- the caller's own role, as a check of its own would.
create or replace function kelmar_meta.realtime_visible_to_each(p_table regclass, p_keys jsonb,
                                                                p_subscribers jsonb)
returns jsonb
language plpgsql as $$
declare
  v_key jsonb;
  v_one int[];
  v_result jsonb := '[]';
begin
  for v_key in select value from jsonb_array_elements(p_keys) loop
    perform set_config('role', 'none', true);
    execute format('select kelmar_meta.%I($1, $2)', 'realtime_visible_' || p_table::oid)
       into v_one using v_key, p_subscribers;
    v_result := v_result || jsonb_build_array(to_jsonb(v_one));
  end loop;
  return v_result;
end
$$;
revoke all on function kelmar_meta.realtime_visible_to_each(regclass, jsonb, jsonb) from public;
grant execute on function kelmar_meta.realtime_visible_to_each(regclass, jsonb, jsonb)
  to authenticator;
