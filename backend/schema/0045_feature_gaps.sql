-- The members a vote's lifecycle notices go to: the vote's eligible members, computed as the
-- ballot rules compute them, for the managers of the vote's association only. A vote for
-- hand-picked members must not notify members who would then meet a vote they cannot open.
create or replace function public.vote_notice_recipients(p_vote_id uuid)
returns table (user_id uuid)
language sql stable security definer set search_path = '' as $$
  select u
  from public.votes x
  cross join lateral kelmar.vote_eligible_user_ids(x.id) u
  where x.id = p_vote_id and kelmar.is_voting_manager(x.association_id)
$$;

revoke execute on function public.vote_notice_recipients(uuid) from public;
grant execute on function public.vote_notice_recipients(uuid) to authenticated, service_role;
