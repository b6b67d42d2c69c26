-- The plan's member limit, held by the backend on every road that adds an active member.
--
-- A seat is taken by an active member and by an accepted request whose invitation is not yet
-- completed (its address has no users row in the association). Accepting a request, completing
-- an invitation and reactivating a member each count under the association's subscription row
-- locked for update, so that concurrent acceptances cannot all take the last seat.

-- Accepted requests that wait for their invitation to be completed.
create or replace function kelmar.reserved_seats(a uuid) returns integer
language sql stable security definer set search_path = '' as $$
  select count(*)::integer from public.association_join_requests r
  where r.association_id = a and r.status = 'approved'
    and not exists (select 1 from public.users u
                    where u.association_id = a and lower(u.email) = lower(btrim(r.email)))
$$;

create or replace function kelmar.active_members(a uuid, p_except uuid default null)
returns integer
language sql stable security definer set search_path = '' as $$
  select count(*)::integer from public.users u
  where u.association_id = a and u.is_active and u.id is distinct from p_except
$$;

revoke execute on function kelmar.reserved_seats(uuid), kelmar.active_members(uuid, uuid)
  from public, anon, authenticated;
grant execute on function kelmar.reserved_seats(uuid), kelmar.active_members(uuid, uuid)
  to service_role;

create or replace function kelmar.approve_join_request(p_caller uuid, p_request uuid)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_req public.association_join_requests;
  v_name text;
  v_limit integer;
  v_count integer;
begin
  select * into v_req from public.association_join_requests where id = p_request for update;
  if not found or kelmar.administered_association(p_caller) is distinct from v_req.association_id
  then
    raise exception 'Only an administrator of the association can accept this request.'
      using errcode = 'P0403';
  end if;
  if v_req.status <> 'pending' then
    raise exception 'This request is no longer pending.' using errcode = 'P0409';
  end if;
  if not kelmar.association_open(v_req.association_id) then
    raise exception 'The association is not active.' using errcode = 'P0409';
  end if;
  if exists (select 1 from auth.users u where lower(u.email) = lower(btrim(v_req.email)))
     or exists (select 1 from public.users u where lower(u.email) = lower(btrim(v_req.email))) then
    raise exception 'This email is already registered as a member of an association.'
      using errcode = 'P0409';
  end if;
  -- The subscription row is locked, so two acceptances at once cannot both take the last place;
  -- the requests read after the lock include every acceptance committed before it.
  select s.member_limit into v_limit from public.subscriptions s
  where s.association_id = v_req.association_id for update;
  if not found or v_limit is null then
    raise exception 'No subscription found' using errcode = 'P0409';
  end if;
  v_count := kelmar.active_members(v_req.association_id)
             + kelmar.reserved_seats(v_req.association_id);
  if v_count >= v_limit then
    raise exception 'The association has reached its plan''s member limit.'
      using errcode = 'P0409';
  end if;
  update public.association_join_requests
     set status = 'approved', reviewed_by = p_caller, reviewed_at = now()
   where id = p_request;
  select a.name into v_name from public.associations a where a.id = v_req.association_id;
  return jsonb_build_object('id', v_req.id, 'association_id', v_req.association_id,
                            'association_name', v_name,
                            'email', lower(btrim(v_req.email)), 'first_name', v_req.first_name,
                            'last_name', v_req.last_name, 'phone', v_req.phone);
end
$$;

-- The invited person's first password makes them a member of the request's association, while
-- its plan has room for one more active member (their own accepted request aside).
create or replace function kelmar.member_from_invitation() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_req public.association_join_requests;
  v_limit integer;
begin
  select * into v_req from public.association_join_requests r
  where r.id = kelmar.try_uuid(new.raw_app_meta_data -> 'join_request_id')
    and r.status = 'approved' and lower(r.email) = lower(new.email);
  if not found then
    return null;
  end if;
  select s.member_limit into v_limit from public.subscriptions s
  where s.association_id = v_req.association_id for update;
  if v_limit is not null and v_limit > 0
     and kelmar.active_members(v_req.association_id, new.id) >= v_limit then
    raise exception 'The association has reached its plan''s member limit.'
      using errcode = 'P0409';
  end if;
  insert into public.users (id, association_id, email, first_name, last_name, phone, role_slug,
                            is_active, status, is_email_verified)
  values (new.id, v_req.association_id, lower(new.email), v_req.first_name, v_req.last_name,
          v_req.phone, 'member', true, 'active', new.email_confirmed_at is not null)
  on conflict (id) do update
    set association_id = excluded.association_id, first_name = excluded.first_name,
        last_name = excluded.last_name, phone = excluded.phone, role_slug = 'member',
        is_active = true, status = 'active'
    where public.users.association_id is null;
  return null;
end
$$;

-- A client's reactivation of a member, checked as the member directory checks it: the
-- subscription's limit (none, or 0, lets it through) against the active members and the seats
-- held by accepted requests.
create or replace function kelmar.users_reactivation_limit() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_sub uuid;
  v_limit integer;
  v_count integer;
begin
  select s.id, s.member_limit into v_sub, v_limit from public.subscriptions s
  where s.association_id = new.association_id for update;
  if v_sub is null or v_limit is null or v_limit <= 0 then
    return new;
  end if;
  v_count := kelmar.active_members(new.association_id, new.id)
             + kelmar.reserved_seats(new.association_id);
  if v_count >= v_limit then
    raise exception '%', 'This association already has ' || v_count || ' active '
      || case when v_count = 1 then 'member' else 'members' end
      || ', which matches the current subscription limit of ' || v_limit
      || '. Reduce active members first or upgrade the association plan before reactivating '
      || 'this member.'
      using errcode = 'PT409';
  end if;
  return new;
end
$$;
revoke execute on function kelmar.users_reactivation_limit() from public;
create trigger users_40_reactivation_limit before update of is_active on public.users
  for each row
  when (old.is_active is not true and new.is_active and new.association_id is not null
        and current_user in ('anon', 'authenticated'))
  execute function kelmar.users_reactivation_limit();
