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

-- A ballot as a subscriber hears of it: the caller's own ballot whole, and another's as
-- vote_responses gives it to them (the same rules, for one ballot: only on a vote they may see of
-- their association, staff any; the choices only where the outcome may be seen), except that of
-- an anonymous vote's ballot anyone but its voter hears only which vote (of which association)
-- got or changed a ballot. Reading the view itself would work out every vote of the association
-- for each subscriber of each ballot; the realtime tests hold the two to the same answers.
-- Run by the view's owner, under the caller's claims; the caller's role must be one that may
-- read vote_responses (the change fan-out asks no other).
create or replace function kelmar.vote_responses_published(p_key jsonb, p_row jsonb)
returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  v_ballot public.vote_ballots;
  v_vote public.votes;
begin
  select * into v_ballot from public.vote_ballots b where b.id = (p_key ->> 'id')::uuid;
  if not found then
    return null;
  end if;
  if v_ballot.voter_user_id = auth.uid() then
    return to_jsonb(v_ballot);
  end if;
  select * into v_vote from public.votes x where x.id = v_ballot.vote_id;
  if not found
     or not (v_vote.association_id = kelmar.my_association_id() or kelmar.is_staff())
     or not kelmar.can_see_vote(v_vote.id) then
    return null;
  end if;
  if v_vote.is_anonymous then
    return jsonb_build_object('vote_id', v_ballot.vote_id,
                              'association_id', v_ballot.association_id);
  end if;
  if not kelmar.may_see_results(v_vote.id) then
    v_ballot.selected_option_ids := '{}';
    v_ballot.selected_candidate_ids := '{}';
    v_ballot.ranking := '{}';
  end if;
  return to_jsonb(v_ballot);
end
$$;
grant usage on schema auth to kelmar_ballots;
grant execute on function auth.uid(), kelmar.my_association_id(), kelmar.is_staff()
  to kelmar_ballots;
alter function kelmar.vote_responses_published(jsonb, jsonb) owner to kelmar_ballots;
revoke all on function kelmar.vote_responses_published(jsonb, jsonb) from public;
grant execute on function kelmar.vote_responses_published(jsonb, jsonb)
  to authenticated, service_role;

select kelmar_meta.publish_realtime('public.vote_ballots'::regclass,
                                    'public.vote_responses'::regclass,
                                    'kelmar.vote_responses_published(jsonb, jsonb)'::regprocedure);
