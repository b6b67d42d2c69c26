-- Ballots written by their voters, and a vote run again from the start.
--
-- Clients write ballots through the view vote_responses; its triggers store one row per voter
-- and vote in the private table, only for the signed-in voter, on a vote of their association
-- that is open and for which they are eligible, with a selection the ballot allows. The stamps
-- are the server's. Clients delete no ballot: only a rerun clears them.

-- Whether a vote takes ballots at this moment: active, or scheduled with its start reached,
-- and before its end (the start itself open, the end itself closed).
create or replace function kelmar.vote_is_open(v public.votes) returns boolean
language sql stable set search_path = '' as $$
  select coalesce((v.status = 'active' or (v.status = 'scheduled' and v.start_at <= now()))
                  and now() < v.end_at, false)
$$;

-- Refuses a ballot the vote does not take; returns the vote. Checks in the order the ballot
-- screen explains them: open, eligible, then the selection. `p_existing` tells an update of
-- the voter's own ballot.
create or replace function kelmar.vote_ballot_check(p_vote_id uuid, p_association_id uuid,
                                                    p_options uuid[], p_candidates uuid[],
                                                    p_ranking uuid[], p_existing boolean)
returns public.votes
language plpgsql stable security definer set search_path = '' as $$
declare
  v_vote public.votes;
  v_election boolean;
  v_picked uuid[];
  v_multiple boolean;
begin
  select * into v_vote from public.votes x
   where x.id = p_vote_id and x.association_id = p_association_id;
  if not found or not kelmar.can_see_vote(p_vote_id) then
    raise exception 'Vote not found.' using errcode = 'P0002';
  end if;
  if not kelmar.vote_is_open(v_vote) then
    raise exception 'Voting is not currently open.' using errcode = 'P0001';
  end if;
  if not kelmar.is_vote_eligible(p_vote_id, auth.uid()) then
    raise exception 'You are not eligible to vote on this item.' using errcode = '42501';
  end if;
  if p_existing and not v_vote.allow_vote_editing then
    raise exception 'Your vote has already been submitted.' using errcode = '23505';
  end if;

  v_election := v_vote.type is not distinct from 'leadershipElection';
  p_options := coalesce(p_options, '{}');
  p_candidates := coalesce(p_candidates, '{}');
  p_ranking := coalesce(p_ranking, '{}');
  if not v_election and cardinality(p_options) = 0 then
    raise exception 'Please select at least one option.' using errcode = '22023';
  end if;
  if v_election and cardinality(p_candidates) = 0 and cardinality(p_ranking) = 0 then
    raise exception 'Please select at least one candidate.' using errcode = '22023';
  end if;

  if v_election then
    v_picked := p_candidates;
    v_multiple := coalesce(v_vote.vote_method in ('multipleWinners', 'topNCandidates'), false);
  else
    v_picked := p_options;
    v_multiple := coalesce(v_vote.option_mode = 'multipleChoice', false);
  end if;
  if (v_election and (cardinality(p_options) > 0 or p_ranking is distinct from p_candidates))
     or (not v_election and (cardinality(p_candidates) > 0 or cardinality(p_ranking) > 0))
     or array_position(v_picked, null) is not null
     or (select count(distinct x) from unnest(v_picked) x) <> cardinality(v_picked)
     or (not v_multiple and cardinality(v_picked) > 1)
     or exists (select 1 from unnest(v_picked) x
                where not exists (select 1 from public.vote_options o
                                  where not v_election and o.id = x and o.vote_id = p_vote_id)
                  and not exists (select 1 from public.vote_candidates c
                                  where v_election and c.id = x and c.vote_id = p_vote_id))
  then
    raise exception 'This selection is not valid for this ballot.' using errcode = '22023';
  end if;
  return v_vote;
end
$$;

-- A stored ballot's new selection, stamped now (the view's columns are the table's, in order).
create or replace function kelmar.vote_ballot_rewrite(p_ballot uuid, p_options uuid[],
                                                      p_candidates uuid[], p_ranking uuid[])
returns public.vote_ballots
language sql security definer set search_path = '' as $$
  update public.vote_ballots b
     set selected_option_ids = coalesce(p_options, '{}'),
         selected_candidate_ids = coalesce(p_candidates, '{}'),
         ranking = coalesce(p_ranking, '{}'), responded_at = now(), updated_at = now()
   where b.id = p_ballot
  returning b.*
$$;

-- Stores the voter's own ballot: a new row, or, when the voter already has one (say from a
-- second window) and the vote allows editing, the change of that row.
create or replace function kelmar.vote_responses_insert() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_stored public.vote_ballots;
  v_existing boolean;
begin
  if new.voter_user_id is distinct from auth.uid() or auth.uid() is null then
    raise exception 'A ballot is cast only in the voter''s own name.' using errcode = '42501';
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'association is not open' using errcode = '42501';
  end if;
  v_existing := exists (select 1 from public.vote_ballots b
                        where b.vote_id = new.vote_id and b.voter_user_id = new.voter_user_id);
  perform kelmar.vote_ballot_check(new.vote_id, new.association_id, new.selected_option_ids,
                                   new.selected_candidate_ids, new.ranking, v_existing);
  insert into public.vote_ballots as b (association_id, vote_id, voter_user_id,
                                        selected_option_ids, selected_candidate_ids, ranking,
                                        responded_at, created_at, updated_at)
  values (new.association_id, new.vote_id, new.voter_user_id,
          coalesce(new.selected_option_ids, '{}'), coalesce(new.selected_candidate_ids, '{}'),
          coalesce(new.ranking, '{}'), now(), now(), now())
  on conflict (vote_id, voter_user_id) do nothing
  returning b.* into v_stored;
  if v_stored.id is null then
    -- The voter's row arrived meanwhile (or was there): an update when editing is allowed.
    perform kelmar.vote_ballot_check(new.vote_id, new.association_id, new.selected_option_ids,
                                     new.selected_candidate_ids, new.ranking, true);
    select * into v_stored from public.vote_ballots b
     where b.vote_id = new.vote_id and b.voter_user_id = new.voter_user_id;
    v_stored := kelmar.vote_ballot_rewrite(v_stored.id, new.selected_option_ids,
                                           new.selected_candidate_ids, new.ranking);
  end if;
  return jsonb_populate_record(new, to_jsonb(v_stored));
end
$$;

-- Changes the voter's own ballot, on its vote only; another's ballot is not the caller's to
-- change and is left as it is.
create or replace function kelmar.vote_responses_update() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_stored public.vote_ballots;
begin
  select * into v_stored from public.vote_ballots b
   where b.id = old.id and b.voter_user_id = auth.uid() and auth.uid() is not null;
  if not found then
    return null;
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'association is not open' using errcode = '42501';
  end if;
  if new.id is distinct from old.id or new.vote_id is distinct from v_stored.vote_id
     or new.association_id is distinct from v_stored.association_id
     or new.voter_user_id is distinct from v_stored.voter_user_id then
    raise exception 'A ballot stays with its vote and voter.' using errcode = '42501';
  end if;
  perform kelmar.vote_ballot_check(v_stored.vote_id, v_stored.association_id,
                                   new.selected_option_ids, new.selected_candidate_ids,
                                   new.ranking, true);
  v_stored := kelmar.vote_ballot_rewrite(v_stored.id, new.selected_option_ids,
                                         new.selected_candidate_ids, new.ranking);
  return jsonb_populate_record(new, to_jsonb(v_stored));
end
$$;

create trigger vote_responses_insert instead of insert on public.vote_responses
  for each row execute function kelmar.vote_responses_insert();
create trigger vote_responses_update instead of update on public.vote_responses
  for each row execute function kelmar.vote_responses_update();

revoke execute on function kelmar.vote_ballot_rewrite(uuid, uuid[], uuid[], uuid[]) from public;
revoke execute on function kelmar.vote_is_open(public.votes),
  kelmar.vote_ballot_check(uuid, uuid, uuid[], uuid[], uuid[], boolean),
  kelmar.vote_responses_insert(), kelmar.vote_responses_update() from public;
grant execute on function kelmar.vote_is_open(public.votes),
  kelmar.vote_ballot_check(uuid, uuid, uuid[], uuid[], uuid[], boolean),
  kelmar.vote_responses_insert(), kelmar.vote_responses_update() to authenticated, service_role;

grant insert (association_id, vote_id, voter_user_id, selected_option_ids,
              selected_candidate_ids, ranking, responded_at, created_at, updated_at),
  update (association_id, vote_id, voter_user_id, selected_option_ids, selected_candidate_ids,
          ranking, responded_at, updated_at)
  on public.vote_responses to authenticated;

-- Rerun ---------------------------------------------------------------------------------------

-- Runs a vote again in a new window: its ballots and results go, and it opens now or at the
-- new start. All of it or nothing, under the vote's lock.
create or replace function public.rerun_vote(p_vote_id uuid, p_start_at timestamptz,
                                             p_end_at timestamptz)
returns public.votes
language plpgsql security definer set search_path = '' as $$
declare
  v_vote public.votes;
begin
  select * into v_vote from public.votes x where x.id = p_vote_id for update;
  if not found or not kelmar.is_voting_manager(v_vote.association_id) then
    raise exception 'Vote not found.' using errcode = 'P0002';
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'association is not open' using errcode = '42501';
  end if;
  if p_start_at is null or p_end_at is null or p_end_at <= p_start_at then
    raise exception 'End time must be after the start time.' using errcode = '22023';
  end if;
  delete from public.vote_ballots b where b.vote_id = p_vote_id;
  delete from public.vote_results r where r.vote_id = p_vote_id;
  update public.votes x
     set start_at = p_start_at, end_at = p_end_at,
         status = case when p_start_at > now() then 'scheduled' else 'active' end,
         published_at = now(), updated_at = now(), closed_at = null
   where x.id = p_vote_id
  returning x.* into v_vote;
  return v_vote;
end
$$;
revoke execute on function public.rerun_vote(uuid, timestamptz, timestamptz) from public;
grant execute on function public.rerun_vote(uuid, timestamptz, timestamptz)
  to authenticated, service_role;
