-- Live ballots. Ballots are kept in a private table that no client may read; clients read them
-- through the view vote_responses, and that is also the name under which they hear of them.
--
-- A table can be published under another relation's name: its changes are captured as usual,
-- but each subscriber of the published name receives, in place of the private row, that row as
-- the published relation gives it to them (read under their own role and claims by a function
-- the table names); a subscriber who gets nothing back hears nothing. Deletes carry only the
-- key, as for every table.

create table if not exists kelmar_meta.realtime_published (
  relid regclass primary key,
  published regclass not null unique,
  -- (p_key jsonb, p_row jsonb) returns jsonb: the row as the caller may read it, or null
  record_fn regprocedure not null
);
grant select on kelmar_meta.realtime_published to authenticator;

-- Publishes the changes of `p_table` under `p_published` and generates the check that reads
-- each subscriber's record through `p_record`. As for the visibility check, the SQL is static
-- (its plan kept for the session), every subscriber is first read inside one block and only
-- when one of them raises is each read again in a block of its own; the role and claims stay
-- set for the rest of the transaction, which the caller rolls back. The answer is a JSON array
-- with one element per subscriber: the record, or null.
create or replace function kelmar_meta.publish_realtime(p_table regclass, p_published regclass,
                                                        p_record regprocedure) returns void
language plpgsql as $$
declare
  v_fn text := 'realtime_records_' || p_table::oid;
  v_call text;
begin
  select format('%I.%I', n.nspname, f.proname) into v_call
    from pg_proc f join pg_namespace n on n.oid = f.pronamespace
   where f.oid = p_record;
  insert into kelmar_meta.realtime_published (relid, published, record_fn)
  values (p_table, p_published, p_record)
  on conflict (relid) do update set published = excluded.published,
                                    record_fn = excluded.record_fn;

  execute format($f$
    create or replace function kelmar_meta.%1$I(p_key jsonb, p_row jsonb, p_subscribers jsonb)
    returns jsonb
    language plpgsql as $body$
    declare
      v_sub jsonb;
      v_role text;
      v_record jsonb;
      v_result jsonb;
      v_guarded boolean := false;
    begin
      loop
        begin
          v_result := '[]';
          for v_sub in select value from jsonb_array_elements(p_subscribers) loop
            v_role := v_sub ->> 'role';
            v_record := null;
            if v_role in ('anon', 'authenticated', 'service_role') then
              perform set_config('role', v_role, true),
                      set_config('request.jwt.claims', coalesce(v_sub -> 'claims', '{}')::text,
                                 true),
                      set_config('request.jwt.claim.sub',
                                 coalesce(v_sub -> 'claims' ->> 'sub', ''), true),
                      set_config('request.jwt.claim.role', v_role, true);
              if not v_guarded then
                v_record := %2$s(p_key, p_row);
              else
                begin
                  v_record := %2$s(p_key, p_row);
                exception when others then
                  -- no grant, or a read that fails for this caller: not theirs to hear of
                  v_record := null;
                end;
              end if;
            end if;
            v_result := v_result || jsonb_build_array(v_record);
          end loop;
          return v_result;
        exception when others then
          if v_guarded then
            raise;
          end if;
          v_guarded := true; -- someone's read raised: ask again, one guarded read each
        end;
      end loop;
    end
    $body$
  $f$, v_fn, v_call);
  execute format('revoke all on function kelmar_meta.%I(jsonb, jsonb, jsonb) from public', v_fn);
  execute format('grant execute on function kelmar_meta.%I(jsonb, jsonb, jsonb) to authenticator',
                 v_fn);

  perform kelmar_meta.enable_realtime(p_table);
end
$$;
revoke all on function kelmar_meta.publish_realtime(regclass, regclass, regprocedure) from public;

-- Each subscriber's record of a change of a published table, in one round trip: the table's
-- generated check (see publish_realtime).
create or replace function kelmar_meta.realtime_records_for(p_table regclass, p_key jsonb,
                                                            p_row jsonb, p_subscribers jsonb)
returns jsonb
language plpgsql as $$
declare
  v_result jsonb;
begin
  execute format('select kelmar_meta.%I($1, $2, $3)', 'realtime_records_' || p_table::oid)
     into v_result using p_key, p_row, p_subscribers;
  return v_result;
end
$$;
revoke all on function kelmar_meta.realtime_records_for(regclass, jsonb, jsonb, jsonb) from public;
grant execute on function kelmar_meta.realtime_records_for(regclass, jsonb, jsonb, jsonb)
  to authenticator;

-- A ballot as a subscriber hears of it: the caller's own ballot and a named vote's ballot as
-- vote_responses gives them; of an anonymous vote's ballot, anyone but its voter hears only
-- that the vote (of that association) got or changed a ballot, and only when vote_responses
-- lists that vote's ballots to them at all. The ballot's vote is taken from the captured row,
-- which lets the view be read by vote (its index) rather than scanned for a masked id.
create or replace function kelmar.vote_responses_published(p_key jsonb, p_row jsonb)
returns jsonb
language plpgsql stable set search_path = '' as $$
declare
  v_id uuid := (p_key ->> 'id')::uuid;
  v_vote uuid := (p_row ->> 'vote_id')::uuid;
  v_record jsonb;
begin
  if v_id is null or v_vote is null then
    return null;
  end if;
  select to_jsonb(r) into v_record from public.vote_responses r
   where r.vote_id = v_vote and r.id = v_id;
  if v_record is not null then
    return v_record;
  end if;
  select jsonb_build_object('vote_id', r.vote_id, 'association_id', r.association_id)
    into v_record
    from public.vote_responses r
   where r.vote_id = v_vote and r.id is null
   limit 1;
  return v_record;
end
$$;
revoke all on function kelmar.vote_responses_published(jsonb, jsonb) from public;
grant execute on function kelmar.vote_responses_published(jsonb, jsonb)
  to anon, authenticated, service_role;

select kelmar_meta.publish_realtime('public.vote_ballots'::regclass,
                                    'public.vote_responses'::regclass,
                                    'kelmar.vote_responses_published(jsonb, jsonb)'::regprocedure);
